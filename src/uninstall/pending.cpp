// Placeholders that fail until the uninstall engine lands.
#include "uninstall/uninstall_worker.h"

int scanInstallFolder(const char*) { return -1; }
int countPresentFiles(const char*) { return 0; }
