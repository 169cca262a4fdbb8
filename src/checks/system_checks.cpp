#include "checks/system_checks.h"
#include "app/messages.h"
#include "app/setup_state.h"
#include "install/host_messages.h"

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

namespace {

void reportRefusal(StatusCode code)
{
    if (setup.unattended)
        sendHostStatus(setup.hostWindow, code);
    else
        showMessage(setup.splashWindow, code);
}

}  // namespace

bool checkSystem()
{
    if (setup.unattended)
        sendHostStatus(setup.hostWindow, 0x10000);
    switch (identifyPlatform()) {
    case 0:
        reportRefusal(0x10101);
        return false;
    case 1:
        setup.ntFamily = 0;
        break;
    case 2:
        setup.ntFamily = 1;
        break;
    default:
        reportRefusal(0x40102);
        return false;
    }
    if (setup.unattended)
        sendHostStatus(setup.hostWindow, 0x20000);
    return true;
}
