#include <windows.h>
#include <commctrl.h>
#include <cstdlib>
#include <cstring>
#include "app/common_controls.h"
#include "app/entry.h"
#include "app/library_search.h"
#include "app/setup_state.h"
#include "checks/existing_install.h"
#include "checks/setup_lock.h"
#include "checks/system_checks.h"
#include "format/paths.h"
#include "install/install_worker.h"
#include "install/unattended.h"
#include "package/package_reader.h"
#include "package/payload_check.h"
#include "package/uninstaller.h"
#include "report/log_file.h"
#include "report/status_report.h"
#include "report/status_table.h"
#include "resources/resource.h"
#include "app/own_image.h"
#include "uninstall/install_folder.h"
#include "uninstall/launcher_handover.h"
#include "uninstall/uninstall_worker.h"
#include "wizard/wizard_frame.h"

namespace {

// The exit code of a run that ended on what it told last; a run that told
// nothing that ends one ends with otherwise.
int exitCodeOfRun(int otherwise)
{
    StatusCode outcome = runOutcome();
    return outcome == Status::None ? otherwise : exitCodeOf(outcome);
}

// A wizard whose worker completed succeeded, whatever it told on the way;
// one left before is cancelled unless a failure ended it.
int wizardExitCode(bool completed)
{
    return completed ? ExitCode::Success : exitCodeOfRun(ExitCode::Cancelled);
}

bool showSplash()
{
    if (IsWindow(setup.splashWindow))
        return true;
    setup.splashWindow = CreateDialogParamA(setup.instance, MAKEINTRESOURCEA(IDD_SPLASH), nullptr,
                                            splashDialogProc, 0);
    if (setup.splashWindow)
        return true;
    reportStatus(nullptr, Status::InitializationFailed);
    return false;
}

// Ends the start-up with a box owned by the splash, which then goes.
int failStartup(StatusCode code)
{
    reportStatus(setup.splashWindow, code);
    closeSplash();
    return exitCodeOf(code);
}

// The start-up both wizards share: splash, system checks, their payload and
// the earlier installation. False when the run ends here.
bool startWizard(bool (*readPayload)())
{
    if (!showSplash())
        return false;
    if (!checkSystem()) {
        closeSplash();
        return false;
    }
    // Shown nowhere in the wizard; its log has it as the host would.
    reportStatus(setup.splashWindow, Status::CheckingConfiguration);
    if (!readPayload()) {
        // A lock held elsewhere has told its refusal already.
        if (runOutcome() != Status::SetupAlreadyRunning)
            failStartup(Status::InitializationFailed);
        closeSplash();
        return false;
    }
    if (!detectExistingInstall()) {
        closeSplash();
        return false;
    }
    return true;
}

// The package and this product's lock, before the install wizard shows.
bool readPackageAndLock()
{
    return readSetupPackage() && takeSetupLock();
}

int runInstallWizard()
{
    if (!startWizard(readPackageAndLock))
        return exitCodeOfRun(ExitCode::InstallFailed);
    // The user reads the first pages meanwhile; Install waits for it.
    startPayloadCheck();
    return wizardExitCode(runWizard(installThreadProc));
}

// A "zz~" copy the launcher started goes when it ends; one started by hand
// is removed by the system at the next restart.
void scheduleTempCopyRemoval()
{
    char ownPath[MAX_PATH];
    char tempFolder[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
    DWORD tempLength = GetTempPathA(MAX_PATH, tempFolder);
    if (length == 0 || length >= MAX_PATH || tempLength == 0 || tempLength >= MAX_PATH)
        return;
    // Directly in the temporary folder, which GetTempPathA gives with its backslash.
    const char* name = nameOf(ownPath);
    if (_strnicmp(ownPath, tempFolder, tempLength) != 0 || name != ownPath + tempLength ||
        _strnicmp(name, "zz~", 3) != 0)
        return;
    MoveFileExA(ownPath, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// The silent uninstall's start-up: the wizard's, without the splash.
bool startSilentUninstall()
{
    if (!checkSystem())
        return false;
    if (!readUninstallRecord()) {
        reportStatus(nullptr, Status::InitializationFailed);
        return false;
    }
    return detectExistingInstall();
}

// The uninstall wizard, or with /S the silent uninstall: the same start-up,
// the same refusal of a file in use before anything goes, and the same
// worker, here on this thread, with Delete Partly and no window.
int runUninstallWizard(bool startedByLauncher)
{
    if (!(setup.silent ? startSilentUninstall() : startWizard(readUninstallRecord)))
        return exitCodeOfRun(ExitCode::InstallFailed);
    int count = scanInstallFolder(setup.installDir);
    if (count == -1)
        return failStartup(Status::UninstallFilesInUse);
    setup.folderFileCount = count;
    setup.fileCount = countPresentFiles(setup.installDir);
    if (!startedByLauncher)
        scheduleTempCopyRemoval();
    // Ended by its worker, the uninstall tells its completion, or a step that failed.
    if (setup.silent) {
        setup.deleteAll = 0;
        runUninstall();
        return exitCodeOfRun(ExitCode::Success);
    }
    return runWizard(uninstallThreadMain) ? exitCodeOfRun(ExitCode::Success) : wizardExitCode(false);
}

// Appends argument to line as one argument of a command line: quoted, the
// backslashes before the closing quote doubled. False when it does not fit.
bool appendQuoted(char* line, size_t size, const char* argument)
{
    size_t length = strlen(line);
    size_t argumentLength = strlen(argument);
    size_t trailing = 0;
    while (trailing < argumentLength && argument[argumentLength - 1 - trailing] == '\\')
        ++trailing;
    int written = snprintf(line + length, size - length, "%s\"%s%.*s\"", length ? " " : "", argument,
                           static_cast<int>(trailing), argument + argumentLength - trailing);
    return written > 0 && static_cast<size_t>(written) < size - length;
}

// The uninstall runs in the temporary copy, which gets the launcher's
// switches, the log's path made whole (the copy works in the temporary
// folder) and writes the log. The launcher waits for it and ends with its
// exit code, the exit code of the copy's main thread.
int runUninstallLauncher()
{
    char switches[MAX_PATH + 32] = "";
    char logSwitch[MAX_PATH + 8];
    char logPath[MAX_PATH];
    DWORD logLength = setup.logPath[0] ? GetFullPathNameA(setup.logPath, MAX_PATH, logPath, nullptr) : 0;
    bool fits = (!setup.silent || appendQuoted(switches, sizeof switches, "/S")) &&
                (!setup.logPath[0] || (logLength > 0 && logLength < MAX_PATH &&
                                       snprintf(logSwitch, sizeof logSwitch, "/LOG=%s", logPath) > 0 &&
                                       appendQuoted(switches, sizeof switches, logSwitch)));
    HANDLE copyThread = nullptr;
    bool waits = launcherCanWait();
    if (!fits || !relaunchFromTemp(switches, waits ? &copyThread : nullptr)) {
        if (setup.logPath[0])
            openLogFile(setup.logPath);
        return failStartup(Status::InitializationFailed);
    }
    if (!waits)
        return ExitCode::Success;
    WaitForSingleObject(copyThread, INFINITE);
    DWORD code = ExitCode::InstallFailed;
    GetExitCodeThread(copyThread, &code);
    CloseHandle(copyThread);
    return static_cast<int>(code);
}

// Only the progress page, which starts the install at once; the wizard ends
// by itself when the install has.
void showProgressOnly()
{
    for (PageEnable& row : setup.pageEnableTable)
        row.enabled = row.pageId == ProgressPage ? 1 : 0;
}

// A silent or passive install, from the setup's own command line: the steps,
// lines and codes of the host's install, from the same engine (without a host
// window nothing is sent), and no question. Over a newer version it is
// refused; over an older one it goes on.
int runQuietInstall()
{
    char givenFolder[PathWidth];
    copyField(givenFolder, setup.installDir);
    // The silent run is the host's own, with nobody to send to.
    if (setup.silent)
        setup.unattended = 1;
    if (!checkSystem())
        return exitCodeOfRun(ExitCode::InstallFailed);
    reportStatus(nullptr, Status::CheckingConfiguration);
    if (!readSetupPackage() || (setup.silent && !heldPayloadIntact())) {
        reportStatus(nullptr, Status::InitializationFailed);
        return exitCodeOf(Status::InitializationFailed);
    }
    if (!takeSetupLock() || !detectExistingInstall())
        return exitCodeOfRun(ExitCode::InstallFailed);
    // A folder named on the command line wins over the earlier install's.
    if (givenFolder[0])
        copyField(setup.installDir, givenFolder);
    if (setup.silent) {
        installUnattended(setup.fileAreaOffset);
        return exitCodeOfRun(ExitCode::InstallFailed);
    }
    showProgressOnly();
    startPayloadCheck();
    return wizardExitCode(runWizard(installThreadProc));
}

int runUnattendedUpdate(bool folderAccepted)
{
    // Nobody to tell: a host line without its window is a bad command line.
    if (!setup.hostWindow)
        return exitCodeOf(Status::BadCommandLine);
    if (!checkSystem())
        return exitCodeOfRun(ExitCode::InstallFailed);
    reportStatus(nullptr, Status::CheckingConfiguration);
    if (!folderAccepted || !readSetupPackage() || !heldPayloadIntact()) {
        reportStatus(nullptr, Status::InitializationFailed);
        return exitCodeOf(Status::InitializationFailed);
    }
    if (!takeSetupLock())
        return exitCodeOf(Status::SetupAlreadyRunning);
    if (__argc != 6)
        defaultInstallDir(setup.installDir);
    installUnattended(setup.fileAreaOffset);
    return exitCodeOfRun(ExitCode::InstallFailed);
}

int runMode(RunMode mode, CommandLineVerdict verdict, const char* refused)
{
    switch (verdict) {
    case CommandLineAccepted:
        break;
    case CommandLineUsage:
        showMessage(nullptr, Status::UsageAsked);
        return exitCodeOf(Status::UsageAsked);
    case CommandLineBadSwitch:
        reportStatus(nullptr, Status::BadCommandLine, refused);
        return exitCodeOf(Status::BadCommandLine);
    case CommandLineFolderTooLong:
        if (mode == UnattendedUpdate)
            return runUnattendedUpdate(false);
        return failStartup(Status::InitializationFailed);
    }
    switch (mode) {
    case UninstallLauncher:
        return runUninstallLauncher();
    case InstallWizard:
        return setup.silent || setup.passive ? runQuietInstall() : runInstallWizard();
    case UninstallWizard: {
        bool handed = imageHeld();
        findWaitingLauncher(setup.installDir);
        return runUninstallWizard(handed);
    }
    case UnattendedUpdate:
        return runUnattendedUpdate(true);
    }
    return ExitCode::InstallFailed;
}

}  // namespace

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int)
{
    restrictLibrarySearch();
    if (patchSlot.stubSize == 0)
        return -1;
    setup.instance = instance;
    if (setup.serverAddressOption) {
        initCommonControls(ICC_INTERNET_CLASSES);
    }
    RunMode mode;
    const char* refused = nullptr;
    CommandLineVerdict verdict =
        decideRunMode(__argc, __argv, GetCommandLineA(), patchSlot.slotMarker, &mode, &refused);
    // A log that cannot be created does not stop the run: the exit code still
    // tells. The launcher that starts its copy leaves the log to the copy.
    if (setup.logPath[0] && (mode != UninstallLauncher || verdict != CommandLineAccepted))
        openLogFile(setup.logPath);
    int exitCode = runMode(mode, verdict, refused);
    closeLogFile(exitCode);
    // A launcher waiting for this copy takes its code; what can go only after
    // the launcher's end goes then.
    endForLauncher(exitCode);
    return exitCode;
}
