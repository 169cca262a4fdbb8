#pragma once
#include <windows.h>
#include "format/setup_data.h"

bool removeRegistryEntries();
// Removes what an install of the product in folder wrote for one file type,
// and only that: the extension key while its unnamed value is still the
// type's ProgID, the ProgID's tree while its open command still starts the
// type's program in folder. A key another program has taken over since is
// left alone, and that is no failure; a missing key is.
bool removeFileType(const Registration& type, const char* folder);
bool deleteKeyTree(HKEY root, const char* path);
// Whether anything removeRegistryEntries removes is still there: a clean-up
// that found the keys gone already (an uninstall run again) fails its step
// but leaves nothing of the product behind.
bool productRegistryRemains();
