#pragma once
#include <windows.h>

enum RunMode { InstallWizard, UninstallLauncher, UninstallWizard, UnattendedUpdate };

// Decides the run mode from the split command line and the slot marker; in
// the modes that take them, fills hostWindow and installDir, and takes over
// the running file's handle the launcher hands on. False when the command
// line names a folder that does not fit installDir.
bool decideRunMode(int argc, char** argv, unsigned marker, RunMode* mode);
// Starts the temporary copy for the launcher's folder, switches (the
// launcher's own, already quoted, or empty) after its three arguments. On
// success *copyThread is the copy's main thread: it ends with the uninstall's
// exit code, once the uninstall has finished.
bool relaunchFromTemp(const char* switches, HANDLE* copyThread);
// The two halves of the relaunch. writeTempCopy writes the held image into
// the file at path, which GetTempFileNameA made; startTempCopy holds that file,
// refuses it (and deletes it) unless it holds the held image's bytes, and
// starts it for folder, handing on the held file as the third argument and
// switches after it. The file goes when the copy ends. copyThread (null: not
// wanted) receives the copy's main thread.
bool writeTempCopy(const char* path);
bool startTempCopy(const char* path, const char* folder, const char* workingFolder, const char* switches = "",
                   HANDLE* copyThread = nullptr);
INT_PTR CALLBACK splashDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Destroys the splash, if it is up.
void closeSplash();
void centerWindow(HWND window);
