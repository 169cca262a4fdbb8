#include "install/install_report.h"
#include "app/setup_state.h"
#include "install/host_messages.h"
#include "install/progress_log.h"
#include "resources/resource.h"

namespace {

struct EventRow {
    InstallEvent event;
    StatusCode box;     // interactive box with the path as argument, 0 for none
    UINT logText;       // log line, 0 for none
    bool logsBareName;  // the log line names the file by its bare name
    int progressStep;
    StatusCode host;    // host message, sent with the path when there is one
};

// 0x50101 has no box (showMessage shows nothing for it) and no log line: the
// interactive run learns of it only from the aborted header.
const EventRow eventRows[] = {
    {OutputFolderReady, 0, IDS_OUTPUT_FOLDER, false, 0, 0x50001},
    {FolderCreated, 0, IDS_CREATE_FOLDER, false, 0, 0x50002},
    {FileCopied, 0, IDS_COPY_FILE, true, 1, 0x50003},
    {FileSkipped, 0, IDS_SKIPPED, true, 1, 0},
    {ShortcutCreated, 0, IDS_CREATE_SHORTCUT, false, 10, 0x50004},
    {ShortcutFailed, 0, IDS_CANT_CREATE, false, 10, 0x50102},
    {UninstallerWritten, 0, IDS_CREATE_UNINSTALLER, false, 10, 0x50005},
    {UninstallerFailed, 0, IDS_UNINSTALLER_FAILED, false, 10, 0x50104},
    {RegistryAdded, 0, IDS_ADD_REGISTRY, false, 10, 0x50006},
    {RegistryFailed, 0, IDS_REGISTRY_FAILED, false, 10, 0x50105},
    {ComponentsRegistered, 0, IDS_REGISTER_COMPONENTS, false, 10, 0x50009},
    {ComponentsFailed, 0, IDS_COMPONENTS_FAILED, false, 10, 0x5010A},
    {InstallCompleted, 0, IDS_COMPLETED, false, 0, 0x00000},
    {PackageUnusable, 0x50101, 0, false, 0, 0x50101},
    {InstallFolderFailed, 0x50106, IDS_CANT_CREATE, false, 0, 0x50106},
    {FileInUse, 0x50107, IDS_CANT_WRITE, false, 0, 0x50103},
    {SubfolderFailed, 0x50106, IDS_FOLDER_FAILED, false, 0, 0x50102},
    {TargetRefused, 0, IDS_CANT_WRITE, false, 0, 0x50102},
    {ExtractionFailed, 0x50109, IDS_CANT_CREATE, false, 0, 0x50102},
};

}  // namespace

void report(InstallEvent event, const char* path, const char* bareName)
{
    const EventRow* row = nullptr;
    for (const EventRow& candidate : eventRows)
        if (candidate.event == event)
            row = &candidate;
    if (!row)
        return;
    if (setup.unattended) {
        if (event == FileSkipped)
            return;
        if (path)
            sendHostFileStatus(setup.hostWindow, path, row->host);
        else
            sendHostStatus(setup.hostWindow, row->host);
        return;
    }
    if (row->box) {
        if (path)
            showMessageWith(setup.frameWindow, path, row->box);
        else
            showMessage(setup.frameWindow, row->box);
    }
    if (row->logText)
        addLogLine(row->logText, row->logsBareName ? bareName : path);
    if (row->progressStep)
        advanceProgress(row->progressStep);
}

int askAboutTarget(const char* path)
{
    if (setup.unattended)
        return IDABORT;
    return showMessageWith(setup.frameWindow, path, 0x50108);
}
