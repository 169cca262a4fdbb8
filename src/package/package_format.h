#pragma once
// Layout of the setup package behind the stub, and its reader. C library only.
#include <cstdint>
#include <cstdio>
#include "app/setup_data.h"

constexpr uint32_t PackageHeaderSize = 964;
constexpr uint32_t ShortcutSpecSize = 200;
constexpr uint32_t PackedFileNameSize = 100;
constexpr uint32_t UninstallerFileNameMax = 99;

// Reads the header and the four shortcut lists from package, positioned at the
// package start (file offset stubSize). Appends the uninstaller's own shortcut,
// named uninstallShortcutName, to a non-empty program-group list. Sets the four
// create flags and fileAreaOffset (stubSize plus the bytes the lists took).
// False on a short header or list; a huge count stops at the first short read.
bool readPackageLists(FILE* package, uint32_t stubSize, const char* uninstallShortcutName, SetupData& data);
