#pragma once
#include <windows.h>
#include <cstdint>
#include <cstdio>

// What the writer needs of the system that older systems lack, called through
// here so that a test can take either away as such a system would.
struct UninstallerSystemCalls {
    bool (*hashAvailable)();                                   // systemHashAvailable
    BOOL(WINAPI* moveFileEx)(LPCSTR from, LPCSTR to, DWORD flags);  // MoveFileExA
};
extern UninstallerSystemCalls uninstallerSystemCalls;

// Writes stub bytes (patched in place: the slot, and for a signed setup the
// security entry) followed by the uninstall record; see writeUninstallerImage.
// The record's file names come from packedNames when given (see
// writeUninstallRecord), else from the setup state's installedFiles.
// Sealed when the stub has a slot and the system a SHA-256, else unsealed.
// Written as UninstallerTemporaryName in path's folder, flushed to disk and
// renamed over path (where MoveFileExA is not implemented, path is deleted
// first); false, with only that file deleted, on failure.
bool writeUninstaller(const char* path, unsigned char* stub, uint32_t length, FILE* packedNames = nullptr);
// Reads the record of installDir\Uninstall.exe into the setup state.
bool readUninstallRecord();
