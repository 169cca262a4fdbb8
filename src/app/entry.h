#pragma once
#include <windows.h>

enum RunMode { InstallWizard, UninstallLauncher, UninstallWizard, UnattendedUpdate };

// Decides the run mode from the split command line and the slot marker; in
// the modes that take them, fills hostWindow and installDir, and takes over
// the running file's handle the launcher hands on. False when the command
// line names a folder that does not fit installDir.
bool decideRunMode(int argc, char** argv, unsigned marker, RunMode* mode);
bool relaunchFromTemp();
// The two halves of the relaunch. writeTempCopy writes the held image into
// the file at path, which GetTempFileNameA made; startTempCopy holds that file,
// refuses it (and deletes it) unless it holds the held image's bytes, and
// starts it for folder, handing on the held file as the third argument.
bool writeTempCopy(const char* path);
bool startTempCopy(const char* path, const char* folder, const char* workingFolder);
INT_PTR CALLBACK splashDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Destroys the splash, if it is up.
void closeSplash();
void centerWindow(HWND window);
