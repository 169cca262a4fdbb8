#include "install/unattended.h"
#include "app/setup_state.h"
#include "install/install_worker.h"

// The worker's sequence on the main thread; report() sends host messages
// instead of log lines and boxes because the run is unattended.
bool installUnattended(int32_t fileAreaOffset)
{
    setup.unattended = 1;
    return runInstall(fileAreaOffset);
}
