#pragma once
#include <cstdint>
#include <cstdio>

// Writes stub bytes (patched in place: the slot, and for a signed setup the
// security entry) followed by the uninstall record; see writeUninstallerImage.
// The record's file names come from packedNames when given (see
// writeUninstallRecord), else from the setup state's installedFiles.
// Written as UninstallerTemporaryName in path's folder, flushed to disk and
// renamed over path; false, with only that file deleted and path as it was,
// on failure.
bool writeUninstaller(const char* path, unsigned char* stub, uint32_t length, FILE* packedNames = nullptr);
// Reads the record of installDir\Uninstall.exe into the setup state.
bool readUninstallRecord();
