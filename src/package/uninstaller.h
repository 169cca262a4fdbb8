#pragma once
#include <cstdint>

// Writes stub bytes (patched in place) followed by the uninstall record.
bool writeUninstaller(const char* path, unsigned char* stub, uint32_t length);
// Reads the record of installDir\Uninstall.exe into the setup state.
bool readUninstallRecord();
