#include "checks/system_checks.h"
#include "app/setup_state.h"
#include "report/status_report.h"

int identifyPlatform()
{
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExA(&version))
        return -1;
    switch (version.dwPlatformId) {
    case VER_PLATFORM_WIN32s:
        return 0;
    case VER_PLATFORM_WIN32_WINDOWS:
        return 1;
    case VER_PLATFORM_WIN32_NT:
        return 2;
    default:
        return -1;
    }
}

bool checkSystem()
{
    // The announcements have no box: only the host hears of them.
    reportStatus(setup.splashWindow, Status::CheckingSystem);
    switch (identifyPlatform()) {
    case 0:
        reportStatus(setup.splashWindow, Status::SystemRefused);
        return false;
    case 1:
        setup.ntFamily = 0;
        break;
    case 2:
        setup.ntFamily = 1;
        break;
    default:
        reportStatus(setup.splashWindow, Status::InitializationFailed);
        return false;
    }
    reportStatus(setup.splashWindow, Status::CheckingBrowser);
    return true;
}
