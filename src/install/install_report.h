#pragma once
// How one install tells what it does. The wizard's worker and the unattended
// run share one install sequence; each step goes through report(), which turns
// it into a log line and a progress step on the progress page, or into a host
// message when the run is unattended.
#include <windows.h>

enum InstallEvent {
    OutputFolderReady,
    FolderCreated,
    FileCopied,
    FileSkipped,
    ShortcutCreated,
    ShortcutFailed,
    UninstallerWritten,
    UninstallerFailed,
    RegistryAdded,
    RegistryFailed,
    ComponentsRegistered,
    ComponentsFailed,
    InstallCompleted,
    // Events that stop the install.
    ImageUnreadable,  // asks to retry when interactive
    PackageUnusable,
    InstallFolderFailed,
    FileInUse,
    SubfolderFailed,
    TargetRefused,
    ExtractionFailed,
    InstallEventCount
};

// Reports one event with its path (the full path of a file or folder, or none)
// and, for the log lines that name a file, its bare name. Stopping events also
// show their box when the run is interactive.
// Returns the box's answer, 0 when no box was shown.
int report(InstallEvent event, const char* path = nullptr, const char* bareName = nullptr);
// What to do about a target that cannot be opened for writing: IDABORT,
// IDRETRY or IDIGNORE from the user; an unattended run always aborts.
int askAboutTarget(const char* path);
