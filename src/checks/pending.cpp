// Placeholders that fail until the existing-installation detection lands.
#include "checks/existing_install.h"

bool detectExistingInstall() { return false; }
void defaultInstallDir(char* out) { out[0] = '\0'; }
