#include "package/uninstaller.h"
#include <windows.h>
#include <io.h>
#include <cstdio>
#include <cstring>
#include "app/own_image.h"
#include "app/setup_state.h"
#include "app/system_hash.h"
#include "format/file_words.h"
#include "format/package_format.h"
#include "format/paths.h"
#include "format/uninstall_record.h"
#include "package/payload_check.h"

UninstallerSystemCalls uninstallerSystemCalls = {systemHashAvailable, MoveFileExA};

namespace {

// The Windows 95 family has MoveFileExA only as a call that fails as not
// implemented: there the earlier uninstaller goes first.
bool moveOver(const char* from, const char* to)
{
    if (uninstallerSystemCalls.moveFileEx(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    if (GetLastError() != ERROR_CALL_NOT_IMPLEMENTED)
        return false;
    DeleteFileA(to);
    return MoveFileA(from, to) != FALSE;
}

}  // namespace

bool writeUninstaller(const char* path, unsigned char* stub, uint32_t length, FILE* packedNames)
{
    // The marker to look for comes from the running image's own slot: the
    // constant written here would put its bytes into the code ahead of the slot.
    int64_t slotOffset = -1;
    patchStubSlot(stub, length, patchSlot.slotMarker, UninstallerMarker, patchSlot.stubSize, &slotOffset);

    // Written beside it and renamed over it once on disk, so that a setup cut
    // short leaves a whole uninstaller, the older one or the new one.
    char folder[PathWidth];
    char temporary[PathWidth];
    copyField(folder, path);
    if (strlen(path) >= PathWidth || !cutToParentFolder(folder) ||
        !joinPath(temporary, folder, UninstallerTemporaryName))
        return false;
    // Read back once written, for the image checksum.
    FILE* file = fopen(temporary, "w+b");
    if (!file)
        return false;
    // Sealed, so that the uninstaller takes no record but the one written
    // here; on disk before it takes the name. A stub without a slot (a module
    // loaded by hand) or a system without SHA-256 writes it unsealed, which the
    // uninstaller takes as it takes a record of the bare layout.
    bool sealed = slotOffset >= 0 && uninstallerSystemCalls.hashAvailable();
    bool written = writeUninstallerImage(file, stub, length, setup, packedNames, slotOffset,
                                         sealed ? hashFileRange : nullptr) &&
                   fflush(file) == 0 && FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))));
    if (fclose(file) != 0)
        written = false;
    if (written && moveOver(temporary, path))
        return true;
    DeleteFileA(temporary);
    return false;
}

bool readUninstallRecord()
{
    // The launcher hands on the copy it started, held since it was written:
    // the same bytes as the folder's Uninstall.exe. Without it, the folder's
    // file is held only while the record is read, since the uninstall deletes it.
    bool handed = imageHeld();
    if (!handed) {
        char path[PathWidth];
        if (!joinPath(path, setup.installDir, UninstallerFileName) || !holdImage(path))
            return false;
    }
    FILE* file = openHeldImage();
    // The running image's seal speaks for its own file only: the uninstaller
    // of another installation, named by hand, carries a record sealed apart.
    bool intact = !heldImageIsRunning() || heldPayloadIntact();
    bool read = file && intact && seekTo(file, patchSlot.stubSize) &&
                readUninstallRecordFrom(file, setup.installDir, setup, nullptr, nullptr) &&
                readRecordRegistrations(file, setup);
    if (file)
        fclose(file);
    if (!handed)
        releaseImage();
    return read;
}
