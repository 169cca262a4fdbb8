#include "install/install_report.h"
#include <iterator>
#include "app/setup_state.h"
#include "report/status_report.h"
#include "resources/resource.h"

namespace {

struct EventRow {
    InstallEvent event;
    StepReport step;    // the box takes the path as argument
    bool logsBareName;  // the log line names the file by its bare name
};

// A package that cannot be read has no box and no log line: the interactive
// run learns of it only from the aborted header. A skipped file is not told
// to the host.
// In event order; an event without its row does not compile.
constexpr EventRow eventRows[] = {
    {OutputFolderReady, {Status::None, IDS_OUTPUT_FOLDER, 0, Status::OutputFolderReady}, false},
    {FolderCreated, {Status::None, IDS_CREATE_FOLDER, 0, Status::FolderCreated}, false},
    {FileCopied, {Status::None, IDS_COPY_FILE, 1, Status::FileCopied}, true},
    {FileSkipped, {Status::None, IDS_SKIPPED, 1, Status::None}, true},
    {ShortcutCreated, {Status::None, IDS_CREATE_SHORTCUT, 10, Status::ShortcutCreated}, false},
    {ShortcutFailed, {Status::None, IDS_CANT_CREATE, 10, Status::CreateFailed}, false},
    {UninstallerWritten, {Status::None, IDS_CREATE_UNINSTALLER, 10, Status::UninstallerCreated}, false},
    {UninstallerFailed, {Status::None, IDS_UNINSTALLER_FAILED, 10, Status::UninstallerFailed}, false},
    {RegistryAdded, {Status::None, IDS_ADD_REGISTRY, 10, Status::RegistryAdded}, false},
    {RegistryFailed, {Status::None, IDS_REGISTRY_FAILED, 10, Status::RegistryFailed}, false},
    {ComponentsRegistered, {Status::None, IDS_REGISTER_COMPONENTS, 10, Status::ComponentsRegistered}, false},
    {ComponentsFailed, {Status::None, IDS_COMPONENTS_FAILED, 10, Status::ComponentsFailed}, false},
    {InstallCompleted, {Status::None, IDS_COMPLETED, 0, Status::Completed}, false},
    {ImageUnreadable, {Status::SetupFileNotFound, 0, 0, Status::InstallFailed}, false},
    {PackageUnusable, {Status::None, 0, 0, Status::InstallFailed}, false},
    {InstallFolderFailed, {Status::FolderFailed, IDS_CANT_CREATE, 0, Status::FolderFailed}, false},
    {FileInUse, {Status::FileOpenFailed, IDS_CANT_WRITE, 0, Status::WriteFailed}, false},
    {SubfolderFailed, {Status::FolderFailed, IDS_FOLDER_FAILED, 0, Status::CreateFailed}, false},
    {TargetRefused, {Status::None, IDS_CANT_WRITE, 0, Status::CreateFailed}, false},
    {ExtractionFailed, {Status::ExtractionFailed, IDS_CANT_CREATE, 0, Status::CreateFailed}, false},
};
static_assert(std::size(eventRows) == InstallEventCount && [] {
    for (int i = 0; i < InstallEventCount; ++i)
        if (eventRows[i].event != i)
            return false;
    return true;
}(), "a row for every install event, in event order");

}  // namespace

int report(InstallEvent event, const char* path, const char* bareName)
{
    const EventRow& row = eventRows[event];
    return reportStep(row.step, path, row.logsBareName ? bareName : path);
}

int askAboutTarget(const char* path)
{
    // Nobody answers in the unattended run: it aborts.
    int answer = reportStatus(setup.frameWindow, Status::TargetOpenAsked, path);
    return answer ? answer : IDABORT;
}
