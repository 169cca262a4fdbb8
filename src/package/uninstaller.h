#pragma once
#include <cstdint>

// Writes stub bytes (patched in place: the slot, and for a signed setup the
// security entry) followed by the uninstall record; see writeUninstallerImage.
bool writeUninstaller(const char* path, unsigned char* stub, uint32_t length);
// Reads the record of installDir\Uninstall.exe into the setup state.
bool readUninstallRecord();
