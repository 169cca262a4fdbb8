#include <windows.h>
#include <commctrl.h>
#include <cstdlib>
#include <cstring>
#include "app/common_controls.h"
#include "app/entry.h"
#include "app/library_search.h"
#include "app/setup_state.h"
#include "checks/existing_install.h"
#include "checks/system_checks.h"
#include "format/paths.h"
#include "install/install_worker.h"
#include "install/unattended.h"
#include "package/package_reader.h"
#include "package/payload_check.h"
#include "package/uninstaller.h"
#include "report/status_report.h"
#include "resources/resource.h"
#include "app/own_image.h"
#include "uninstall/install_folder.h"
#include "uninstall/launcher_handover.h"
#include "uninstall/uninstall_worker.h"
#include "wizard/wizard_frame.h"

namespace {

bool showSplash()
{
    if (IsWindow(setup.splashWindow))
        return true;
    setup.splashWindow = CreateDialogParamA(setup.instance, MAKEINTRESOURCEA(IDD_SPLASH), nullptr,
                                            splashDialogProc, 0);
    if (setup.splashWindow)
        return true;
    showMessage(nullptr, Status::InitializationFailed);
    return false;
}

// Ends the start-up with a box owned by the splash, which then goes.
int failStartup(StatusCode code)
{
    showMessage(setup.splashWindow, code);
    closeSplash();
    return 0;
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
    if (!readPayload()) {
        failStartup(Status::InitializationFailed);
        return false;
    }
    if (!detectExistingInstall()) {
        closeSplash();
        return false;
    }
    return true;
}

int runInstallWizard()
{
    if (!startWizard(readSetupPackage))
        return 0;
    // The user reads the first pages meanwhile; Install waits for it.
    startPayloadCheck();
    runWizard(installThreadProc);
    return 0;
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

int runUninstallWizard(bool startedByLauncher)
{
    if (!startWizard(readUninstallRecord))
        return 0;
    int count = scanInstallFolder(setup.installDir);
    if (count == -1)
        return failStartup(Status::UninstallFilesInUse);
    setup.folderFileCount = count;
    setup.fileCount = countPresentFiles(setup.installDir);
    if (!startedByLauncher)
        scheduleTempCopyRemoval();
    runWizard(uninstallThreadMain);
    return 0;
}

// The uninstall runs in the temporary copy; the launcher waits for it and
// ends with its exit code, the exit code of the copy's main thread.
int runUninstallLauncher()
{
    HANDLE copyThread = nullptr;
    if (!relaunchFromTemp("", &copyThread)) {
        showMessage(nullptr, Status::InitializationFailed);
        return 0;
    }
    WaitForSingleObject(copyThread, INFINITE);
    DWORD code = 0;
    GetExitCodeThread(copyThread, &code);
    CloseHandle(copyThread);
    return static_cast<int>(code);
}

int runUnattendedUpdate(bool folderAccepted)
{
    if (!setup.hostWindow)
        return 0;
    if (!checkSystem())
        return 0;
    reportStatus(nullptr, Status::CheckingConfiguration);
    if (!folderAccepted || !readSetupPackage() || !heldPayloadIntact()) {
        reportStatus(nullptr, Status::InitializationFailed);
        return 0;
    }
    if (__argc != 6)
        defaultInstallDir(setup.installDir);
    installUnattended(setup.fileAreaOffset);
    return 0;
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
    bool accepted = decideRunMode(__argc, __argv, patchSlot.slotMarker, &mode);
    switch (mode) {
    case UninstallLauncher:
        return runUninstallLauncher();
    case InstallWizard:
        return runInstallWizard();
    case UninstallWizard: {
        if (!accepted) {
            showMessage(nullptr, Status::InitializationFailed);
            return 0;
        }
        bool handed = imageHeld();
        findWaitingLauncher(setup.installDir);
        int code = runUninstallWizard(handed);
        endForLauncher(code);
        return code;
    }
    case UnattendedUpdate:
        return runUnattendedUpdate(accepted);
    }
    return 0;
}
