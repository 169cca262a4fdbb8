#include "checks/setup_lock.h"
#include <windows.h>
#include <cstdio>
#include "app/setup_state.h"
#include "report/status_report.h"

bool setupLockName(const char* productName, char* name, size_t size)
{
    // A product name holds no backslash (it names the product key), so it
    // is a valid mutex name as it stands.
    int length = snprintf(name, size, "Global\\%s Setup", productName);
    return length > 0 && static_cast<size_t>(length) < size;
}

bool takeSetupLock()
{
    char productName[NameWidth];
    copyField(productName, setup.productName);
    char name[MAX_PATH];
    if (!setupLockName(productName, name, sizeof name))
        return true;
    // Never closed: the system releases it when the process ends, however it ends.
    HANDLE lock = CreateMutexA(nullptr, FALSE, name);
    DWORD error = GetLastError();
    // Denied access means another user's setup made it.
    bool taken = lock ? error != ERROR_ALREADY_EXISTS : error != ERROR_ACCESS_DENIED;
    if (!taken)
        reportStatus(setup.splashWindow, Status::SetupAlreadyRunning);
    return taken;
}
