#pragma once
#include <windows.h>

enum RunMode { InstallWizard, UninstallLauncher, UninstallWizard, UnattendedUpdate };

// Decides the run mode from the split command line and the slot marker; in
// the modes that take them, fills hostWindow and installDir. False when the
// command line names a folder that does not fit installDir.
bool decideRunMode(int argc, char** argv, unsigned marker, RunMode* mode);
bool relaunchFromTemp();
INT_PTR CALLBACK splashDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Destroys the splash, if it is up.
void closeSplash();
void centerWindow(HWND window);
