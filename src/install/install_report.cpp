#include "install/install_report.h"
#include "app/setup_state.h"
#include "report/status_report.h"
#include "resources/resource.h"

namespace {

struct EventRow {
    InstallEvent event;
    StepReport step;    // the box takes the path as argument
    bool logsBareName;  // the log line names the file by its bare name
};

// 0x50101 has no box (showMessage shows nothing for it) and no log line: the
// interactive run learns of it only from the aborted header. A skipped file
// is not told to the host.
const EventRow eventRows[] = {
    {OutputFolderReady, {NoStatus, IDS_OUTPUT_FOLDER, 0, 0x50001}, false},
    {FolderCreated, {NoStatus, IDS_CREATE_FOLDER, 0, 0x50002}, false},
    {FileCopied, {NoStatus, IDS_COPY_FILE, 1, 0x50003}, true},
    {FileSkipped, {NoStatus, IDS_SKIPPED, 1, NoStatus}, true},
    {ShortcutCreated, {NoStatus, IDS_CREATE_SHORTCUT, 10, 0x50004}, false},
    {ShortcutFailed, {NoStatus, IDS_CANT_CREATE, 10, 0x50102}, false},
    {UninstallerWritten, {NoStatus, IDS_CREATE_UNINSTALLER, 10, 0x50005}, false},
    {UninstallerFailed, {NoStatus, IDS_UNINSTALLER_FAILED, 10, 0x50104}, false},
    {RegistryAdded, {NoStatus, IDS_ADD_REGISTRY, 10, 0x50006}, false},
    {RegistryFailed, {NoStatus, IDS_REGISTRY_FAILED, 10, 0x50105}, false},
    {ComponentsRegistered, {NoStatus, IDS_REGISTER_COMPONENTS, 10, 0x50009}, false},
    {ComponentsFailed, {NoStatus, IDS_COMPONENTS_FAILED, 10, 0x5010A}, false},
    {InstallCompleted, {NoStatus, IDS_COMPLETED, 0, 0x00000}, false},
    {ImageUnreadable, {0x40101, 0, 0, 0x50101}, false},
    {PackageUnusable, {0x50101, 0, 0, 0x50101}, false},
    {InstallFolderFailed, {0x50106, IDS_CANT_CREATE, 0, 0x50106}, false},
    {FileInUse, {0x50107, IDS_CANT_WRITE, 0, 0x50103}, false},
    {SubfolderFailed, {0x50106, IDS_FOLDER_FAILED, 0, 0x50102}, false},
    {TargetRefused, {NoStatus, IDS_CANT_WRITE, 0, 0x50102}, false},
    {ExtractionFailed, {0x50109, IDS_CANT_CREATE, 0, 0x50102}, false},
};

}  // namespace

int report(InstallEvent event, const char* path, const char* bareName)
{
    for (const EventRow& row : eventRows)
        if (row.event == event)
            return reportStep(row.step, path, row.logsBareName ? bareName : path);
    return 0;
}

int askAboutTarget(const char* path)
{
    // Nobody answers in the unattended run: it aborts.
    int answer = reportStatus(setup.frameWindow, 0x50108, path);
    return answer ? answer : IDABORT;
}
