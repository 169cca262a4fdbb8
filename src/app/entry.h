#pragma once
#include <windows.h>

enum RunMode { InstallWizard, UninstallLauncher, UninstallWizard, UnattendedUpdate };

// Decides the run mode from the command line, split (argv) and raw (for the
// folder of "/D=", which runs to its end), and the slot marker. Reads the
// switches (silent, passive, log file, folder, usage) unless the first
// argument is "-d"; in the modes that take them, fills hostWindow and
// installDir, and takes over the running file's handle the launcher hands on.
// Anything but CommandLineAccepted ends the run; refused gets the argument
// of a bad switch.
enum CommandLineVerdict {
    CommandLineAccepted,
    CommandLineFolderTooLong,  // a folder that does not fit installDir
    CommandLineBadSwitch,      // an unknown switch, or one without a usable value
    CommandLineUsage,          // "/?": show the usage and end
};
CommandLineVerdict decideRunMode(int argc, char** argv, const char* commandLine, unsigned marker, RunMode* mode,
                                 const char** refused = nullptr);
// Starts the temporary copy for the launcher's folder, switches (the
// launcher's own, already quoted, or empty) after its three arguments. On
// success *copyThread (null: not wanted) is the copy's main thread: it ends
// with the uninstall's exit code, once the uninstall has finished.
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
