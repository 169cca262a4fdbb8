#pragma once
// The copy's side of the hand-over with the launcher that started it and
// waits for its end. The launcher runs from the folder's uninstaller, so that
// file (and with it the emptied folder) can go only once the launcher has
// ended: the copy hands the launcher its exit code, waits for the launcher's
// end and then removes them.
#include <windows.h>

// Whether this system lets the copy find the launcher's file and delete it
// through a handle; where it does not (before Vista), the launcher cannot
// wait, since its running file would count as in use.
bool launcherCanWait();
// At the copy's start, while the launcher still holds its file: when the copy
// was handed its own file and its parent process runs the uninstaller of
// folder, that is the launcher, and the identity of its file is taken now.
// True when a launcher waits.
bool findWaitingLauncher(const char* folder);
bool launcherWaits();
// Whether path names the waiting launcher's own file (false when none waits).
bool isLauncherFile(const char* path);
// Has the launcher's file go after the launcher's end.
void removeLauncherFileLater();
// Whether the launcher's file is all that is left in folder, and goes later.
bool onlyLauncherFileLeft(const char* folder);
// Ends the copy: the main thread ends with code, which the launcher takes as
// its own; once the launcher has ended, its file goes (when asked for) and
// then the emptied folder, and the process ends with code. Returns only when
// no launcher waits, or when the hand-over cannot be made.
void endForLauncher(int code);
