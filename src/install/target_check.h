#pragma once
// What can be known before the install writes anything: whether a file the
// install must replace is in use, and whether the target drive has room for
// the product. Nothing of the target is touched.
#include <cstdint>
#include "format/setup_data.h"

struct TargetScan {
    int64_t replacedBytes;  // what the files about to be replaced take now
    char inUse[PathWidth];  // the first of them that is in use; empty: none
};

// Looks at every file of the package, and the uninstaller, where installDir
// already holds one.
void scanInstallTarget(TargetScan& scan);
// False (and the refusal told) when the drive of installDir has no room for
// requiredSpace, less what the replaced files free.
bool targetHasRoom(const TargetScan& scan);
