// Placeholder that fails until the install engine lands.
#include "install/unattended.h"

bool installUnattended(int32_t) { return false; }
