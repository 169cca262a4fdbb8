#include "package/uninstaller.h"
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

bool writeUninstaller(const char* path, unsigned char* stub, uint32_t length, FILE* packedNames)
{
    // The marker to look for comes from the running image's own slot: the
    // constant written here would put its bytes into the code ahead of the slot.
    int64_t slotOffset = -1;
    patchStubSlot(stub, length, patchSlot.slotMarker, UninstallerMarker, patchSlot.stubSize, &slotOffset);

    // Read back once written, for the image checksum.
    FILE* file = fopen(path, "w+b");
    if (!file)
        return false;
    // Sealed, so that the uninstaller takes no record but the one written here.
    bool written = writeUninstallerImage(file, stub, length, setup, packedNames, slotOffset, hashFileRange);
    // Buffered bytes that cannot reach the disk show up only when closing.
    if (fclose(file) != 0)
        written = false;
    return written;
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
    bool read = file && heldPayloadIntact() && seekTo(file, patchSlot.stubSize) &&
                readUninstallRecordFrom(file, setup.installDir, setup, nullptr, nullptr) &&
                readRecordRegistrations(file, setup);
    if (file)
        fclose(file);
    if (!handed)
        releaseImage();
    return read;
}
