#include "install/target_check.h"
#include <cstdio>
#include <cstring>
#include "app/own_image.h"
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "format/file_words.h"
#include "format/package_format.h"
#include "format/paths.h"
#include "format/solid_area.h"
#include "report/status_report.h"

namespace {

// A read-only file is replaced after its attributes are reset, so that alone
// does not make it in use; another process's handle on it does.
bool replacedFileInUse(const char* path, DWORD attributes)
{
    if (!(attributes & FILE_ATTRIBUTE_READONLY))
        return isFileInUse(path);
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(file);
    return false;
}

// One target as the install will write it: when a file is there, its size
// counts as freed and it must not be in use.
bool scanTarget(TargetScan& scan, const char* relativeName)
{
    char path[PathWidth];
    if (!joinPath(path, setup.installDir, relativeName))
        return true;  // the install refuses it itself, before writing it
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &info) || (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return true;
    scan.replacedBytes += static_cast<int64_t>((static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow);
    if (!replacedFileInUse(path, info.dwFileAttributes))
        return true;
    copyField(scan.inUse, path);
    return false;
}

bool visitPackedFile(const PackedFileEntry& entry, void* context)
{
    return scanTarget(*static_cast<TargetScan*>(context), entry.relativeName);
}

}  // namespace

void scanInstallTarget(TargetScan& scan)
{
    scan = TargetScan{};
    // A new folder holds nothing to replace.
    if (!fileExists(setup.installDir) || !scanTarget(scan, UninstallerFileName))
        return;
    FILE* image = openHeldImage();
    if (!image)
        return;  // the install reports the unreadable image itself
    // Every entry is a seek away from the last: a buffer of one entry header.
    setvbuf(image, nullptr, _IOFBF, PackedFileHeaderSize);
    uint64_t areaEnd = 0;
    if (setup.fileAreaOffset >= 0 && seekTo(image, static_cast<uint64_t>(setup.fileAreaOffset)))
        walkFileArea(image, areaEnd, nullptr, visitPackedFile, &scan);
    // A solid area's files are its index's rows.
    if (setup.solidArea.blocks && seekTo(image, setup.solidArea.filesOffset)) {
        SolidFile file;
        for (uint32_t i = 0; i < setup.solidArea.fileCount && readSolidFile(image, file); ++i)
            if (!scanTarget(scan, file.relativeName))
                break;
    }
    fclose(image);
}

namespace {

// The deepest level of the folder that exists: the drive it lies on is the
// one a mount point below the root gives it.
void existingLevelOf(const char* folder, char (&level)[PathWidth])
{
    copyField(level, folder);
    while (!fileExists(level) && cutToParentFolder(level)) {
    }
    // A bare drive ("C:") names its current folder; its root is meant.
    if (strlen(level) == 2 && level[1] == ':')
        strcat(level, "\\");
}

}  // namespace

bool targetHasRoom(const TargetScan& scan)
{
    char level[PathWidth];
    existingLevelOf(setup.installDir, level);
    int64_t available = freeBytes(level);
    int64_t needed = static_cast<int64_t>(setup.requiredSpace) - scan.replacedBytes;
    // As the destination page has it: the free space must exceed what is needed.
    if (available != -1 && needed > 0 && available <= needed) {
        reportStatus(setup.frameWindow, Status::DiskSpaceTooLow, setup.installDir);
        return false;
    }
    return true;
}
