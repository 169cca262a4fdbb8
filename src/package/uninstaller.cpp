#include "package/uninstaller.h"
#include <cstdio>
#include <cstring>
#include "app/setup_state.h"
#include "package/file_words.h"
#include "package/package_format.h"
#include "package/uninstall_record.h"

bool writeUninstaller(const char* path, unsigned char* stub, uint32_t length, FILE* packedNames)
{
    // The marker to look for comes from the running image's own slot: the
    // constant written here would put its bytes into the code ahead of the slot.
    patchStubSlot(stub, length, patchSlot.slotMarker, UninstallerMarker, patchSlot.stubSize);

    // Read back once written, for the image checksum.
    FILE* file = fopen(path, "w+b");
    if (!file)
        return false;
    bool written = writeUninstallerImage(file, stub, length, setup, packedNames);
    // Buffered bytes that cannot reach the disk show up only when closing.
    if (fclose(file) != 0)
        written = false;
    return written;
}

bool readUninstallRecord()
{
    char path[MAX_PATH];
    int pathLength = snprintf(path, sizeof path, "%s\\%s", setup.installDir, UninstallerFileName);
    if (pathLength < 0 || pathLength >= static_cast<int>(sizeof path))
        return false;
    FILE* file = fopen(path, "rb");
    if (!file)
        return false;
    bool read = seekTo(file, patchSlot.stubSize) &&
                readUninstallRecordFrom(file, setup.installDir, setup, nullptr, nullptr);
    fclose(file);
    return read;
}
