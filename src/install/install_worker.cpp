// The install sequence, run by the wizard's worker thread and, unattended, by
// the main thread. What differs between the two is only how each step is
// reported (install_report.cpp).
#include "install/install_worker.h"
#include <fcntl.h>
#include <io.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "app/own_image.h"
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "app/string_table.h"
#include "app/system_hash.h"
#include "format/extract.h"
#include "format/file_words.h"
#include "format/package_format.h"
#include "format/paths.h"
#include "format/solid_area.h"
#include "install/components.h"
#include "install/install_report.h"
#include "install/registry_entries.h"
#include "install/shortcuts.h"
#include "install/solid_decoding.h"
#include "install/target_check.h"
#include "package/payload_check.h"
#include "package/uninstaller.h"
#include "report/frame_messages.h"
#include "report/progress_log.h"
#include "report/status_report.h"
#include "resources/resource.h"

namespace {

// Room for installDir plus a relative name, so that a path that would not fit
// a 260-byte path buffer is seen whole and refused rather than cut.
constexpr int LongPathWidth = PathWidth + PackedFileNameSize + 16;
// Stream buffers of the image and of each target file.
constexpr int StreamBufferSize = 64 * 1024;

// A stream over the running image, which the start-up holds since it read the
// package from it. The interactive run asks until it opens or the user
// cancels; the unattended run does not retry.
FILE* openOwnImage()
{
    for (;;) {
        FILE* image = openHeldImage();
        if (image)
            return image;
        char imagePath[MAX_PATH];
        DWORD length = GetModuleFileNameA(setup.instance, imagePath, sizeof imagePath);
        if (length == 0 || length >= sizeof imagePath)
            imagePath[0] = '\0';
        if (report(ImageUnreadable, imagePath) != IDRETRY)
            return nullptr;
    }
}

// What ended the install early; runInstall tells it once the image is closed.
struct InstallStop {
    InstallEvent event;
    char path[LongPathWidth];  // empty: the event names no path
};
InstallStop installStop;

// Records why the install stops; false, for the helpers to return.
bool stopInstall(InstallEvent event, const char* path = nullptr)
{
    installStop.event = event;
    lstrcpynA(installStop.path, path ? path : "", sizeof installStop.path);
    return false;
}

// An existing file is about to be replaced: reset its attributes first, since a
// read-only file would otherwise count as in use.
bool existingFileInUse(const char* path)
{
    if (!fileExists(path))
        return false;
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    return isFileInUse(path);
}

enum FileOutcome { FileDone, FileStopped };

// Files are packed folder by folder, so the previous file's folder answers
// most directory probes: its levels exist, and when this run created it, no
// file in it can be in the way of a new one.
struct KnownFolder {
    char path[PathWidth];
    int length;  // 0: nothing known
    bool createdByThisRun;
};
KnownFolder knownFolder;

// Length of the leading folder levels that path shares with the known folder,
// never less than installDir's.
int knownLevelsOf(const char* path, int folderEnd, int installDirLength)
{
    int shared = installDirLength;
    int limit = folderEnd < knownFolder.length ? folderEnd : knownFolder.length;
    // Whole characters only, so that a double-byte character's second byte
    // never counts as a level's backslash.
    for (int at = 0, next = 0; at < limit; at = next) {
        next = static_cast<int>(nextChar(path + at) - path);
        if (next > limit || memcmp(path + at, knownFolder.path + at, static_cast<size_t>(next - at)) != 0)
            break;
        if (path[at] == '\\' && at + 1 > shared)
            shared = at + 1;
    }
    return shared;
}

// Makes the target's folder levels; false when one cannot be made (the install stops).
// fresh tells that the folder is new in this run.
bool prepareTargetFolder(const char* fullPath, int installDirLength, char* bareName, bool trustKnown, bool& fresh)
{
    int folderEnd = static_cast<int>(lastBackslash(fullPath) - fullPath) + 1;
    fresh = false;
    if (trustKnown && folderEnd == knownFolder.length && memcmp(fullPath, knownFolder.path, folderEnd) == 0) {
        fresh = knownFolder.createdByThisRun;
        return true;
    }
    int start = trustKnown ? knownLevelsOf(fullPath, folderEnd, installDirLength) : installDirLength;
    char folder[PathWidth];
    int created = createDirectoryChain(fullPath, start, folder, bareName);
    // A shared level may have gone since the previous file: make the whole chain again.
    if (created == 0 && start > installDirLength)
        created = createDirectoryChain(fullPath, installDirLength, folder, bareName);
    knownFolder.length = 0;
    if (created == 0) {
        stopInstall(SubfolderFailed, folder);
        return false;
    }
    if (created == 1)
        report(FolderCreated, folder);
    fresh = created == 1;
    memcpy(knownFolder.path, fullPath, folderEnd);
    knownFolder.length = folderEnd;
    knownFolder.createdByThisRun = fresh;
    return true;
}

// A target that is not there yet is created with one call: probing for it
// first would look its name up in the folder a second time. Null when the
// name is taken or the create fails otherwise; the probe and open follow then.
// created tells that the file is this call's own, even when no stream came of it.
FILE* createNewTarget(const char* path, bool& created)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    created = file != INVALID_HANDLE_VALUE;
    if (!created)
        return nullptr;
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_BINARY);
    FILE* target = descriptor != -1 ? _fdopen(descriptor, "wb") : nullptr;
    if (target)
        return target;
    if (descriptor != -1)
        _close(descriptor);
    else
        CloseHandle(file);
    return nullptr;
}

// Target files get a larger stream buffer than the extraction's 4096-byte
// blocks, so that a small file is written in one call.
char targetBuffer[StreamBufferSize];

// Where a file's content comes from: its zlib stream at image's position, or
// its place in the solid area's blocks.
struct PackedContent {
    FILE* image;
    uint32_t compressedSize;
    const SolidFile* solid;  // null: the zlib stream
};

// The solid area's cursor: where the next file's data start.
uint32_t solidBlock;
uint32_t solidOffset;

// Writes a solid file's data to target, or only passes over them when target
// is null (a file the user skipped); false when a block it needs is damaged
// or a write fails. Every block on the way is taken in order, so that its
// decoder is handed its buffer back.
bool copySolidData(FILE* target, const SolidFile& file)
{
    const SolidArea& area = setup.solidArea;
    uint64_t left = file.size;
    bool good = true;
    while (left != 0 && solidBlock < area.blockCount) {
        const unsigned char* data = solidBlockData(solidBlock);
        uint32_t size = area.blocks[solidBlock].size;
        uint32_t piece = left < size - solidOffset ? uint32_t(left) : size - solidOffset;
        if (target && good)
            good = data && fwrite(data + solidOffset, 1, piece, target) == piece;
        solidOffset += piece;
        left -= piece;
        if (solidOffset == size) {
            ++solidBlock;
            solidOffset = 0;
        }
    }
    return good && left == 0;
}

bool writeContent(FILE* target, const PackedContent& content)
{
    if (content.solid)
        return copySolidData(target, *content.solid);
    int32_t consumed = extractStream(target, content.image);
    return consumed == static_cast<int32_t>(content.compressedSize) && extractionComplete();
}

// Creates one packed file, relativeName below installDir, from its content.
FileOutcome installFile(const char* relativeName, int folderLength, const PackedContent& content)
{
    char fullPath[LongPathWidth];
    bool joined = joinPath(fullPath, setup.installDir, relativeName, PackedFileNameSize);
    // A target that does not fit a path is refused as a file that cannot be
    // created, before any of its folders is made.
    bool fits = joined && strlen(fullPath) < PathWidth;
    char bareName[PathWidth];
    lstrcpynA(bareName, nameOf(relativeName), sizeof bareName);
    bool freshFolder = false;
    if (fits && !prepareTargetFolder(fullPath, folderLength, bareName, true, freshFolder))
        return FileStopped;

    // A file this run made and then gives up (Abort, Ignore) must not stay
    // behind empty, as if it had been installed.
    bool created = false;
    FILE* target = fits ? createNewTarget(fullPath, created) : nullptr;
    if (!target && fits) {
        if (!freshFolder && existingFileInUse(fullPath)) {
            stopInstall(FileInUse, fullPath);
            return FileStopped;
        }
        target = fopen(fullPath, "wb");
    }
    // The known folder may have gone since: probe every level once more.
    if (!target && fits && knownFolder.length != 0) {
        if (!prepareTargetFolder(fullPath, folderLength, bareName, false, freshFolder))
            return FileStopped;
        target = fopen(fullPath, "wb");
    }
    while (!target) {
        int answer = askAboutTarget(fullPath);
        if ((answer == IDABORT || answer == IDIGNORE) && created)
            DeleteFileA(fullPath);
        if (answer == IDABORT) {
            stopInstall(TargetRefused, fullPath);
            return FileStopped;
        }
        if (answer == IDIGNORE) {
            report(FileSkipped, fullPath, bareName);
            // The solid area's next file starts behind this one's data.
            if (content.solid)
                copySolidData(nullptr, *content.solid);
            return FileDone;
        }
        target = fits ? fopen(fullPath, "wb") : nullptr;
    }
    setvbuf(target, targetBuffer, _IOFBF, sizeof targetBuffer);
    bool complete = writeContent(target, content);
    int64_t size = _ftelli64(target);
    // A write that failed (a full disk) spoils the file as a damaged stream does.
    bool written = !ferror(target);
    if (fclose(target) != 0)
        written = false;
    if (!complete || !written) {
        DeleteFileA(fullPath);
        stopInstall(ExtractionFailed, fullPath);
        return FileStopped;
    }
    report(FileCopied, fullPath, bareName);
    setup.installedBytes += size > 0 ? static_cast<uint64_t>(size) : 0;
    return FileDone;
}

// Creates one packed file from the entry at entryStart, the image's position,
// and moves entryStart behind its stream, where the image is positioned then.
FileOutcome installPackedFile(FILE* image, int folderLength, uint64_t& entryStart)
{
    PackedContent content = {image, 0, nullptr};
    char relativeName[PackedFileNameSize];
    // The start-up checked every name; this one is checked again where it is used.
    NameFault nameFault = NameSafe;
    if (!readPackedFileHeader(image, relativeName, content.compressedSize, &nameFault) || nameFault != NameSafe) {
        stopInstall(PackageUnusable);
        return FileStopped;
    }
    if (installFile(relativeName, folderLength, content) == FileStopped)
        return FileStopped;
    // A seek that fails would read the next entry from the wrong place.
    entryStart += PackedFileHeaderSize + uint64_t(content.compressedSize);
    if (!seekTo(image, entryStart)) {
        stopInstall(PackageUnusable);
        return FileStopped;
    }
    return FileDone;
}

// The solid index's file rows, read in runs through positioned reads: the
// decoders read the same file meanwhile.
constexpr uint32_t SolidRowsPerRead = 512;
unsigned char solidRows[SolidRowsPerRead * SolidFileRowSize];

// The solid area's files in index order, their blocks decoded ahead.
bool installSolidFiles(FILE* image, int folderLength)
{
    const SolidArea& area = setup.solidArea;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(image)));
    solidBlock = 0;
    solidOffset = 0;
    if (area.fileCount == 0)
        return true;
    // Empty files alone have no block to decode.
    if (area.blockCount != 0 && !startSolidDecoding(area, handle))
        return stopInstall(PackageUnusable);
    bool placed = true;
    for (uint32_t i = 0; i < area.fileCount && placed; ++i) {
        uint32_t row = i % SolidRowsPerRead;
        if (row == 0) {
            uint32_t rows = area.fileCount - i < SolidRowsPerRead ? area.fileCount - i : SolidRowsPerRead;
            if (!readImageAt(handle, area.filesOffset + uint64_t(i) * SolidFileRowSize, solidRows,
                             rows * SolidFileRowSize)) {
                placed = stopInstall(PackageUnusable);
                break;
            }
        }
        SolidFile file;
        NameFault nameFault = NameSafe;
        solidFileFromRow(solidRows + row * SolidFileRowSize, file, &nameFault);
        // Checked again where it is used, as the names are.
        if (nameFault != NameSafe || file.block != solidBlock || file.offset != solidOffset) {
            placed = stopInstall(PackageUnusable);
            break;
        }
        PackedContent content = {nullptr, 0, &file};
        placed = installFile(file.relativeName, folderLength, content) == FileDone;
    }
    endSolidDecoding();
    return placed;
}

// installDir + "Uninstall.exe"; false when that does not fit a path.
bool uninstallerPath(char (&path)[PathWidth])
{
    return joinPath(path, setup.installDir, UninstallerFileName);
}

// The record lists every packed file, skipped ones too: they are still the
// product's. Their names are read back from the image's entries (packedNames),
// so that the install keeps no list that grows with the package.
void writeOwnUninstaller(unsigned char* stub, FILE* packedNames)
{
    char path[PathWidth];
    bool fits = uninstallerPath(path);
    if (packedNames && fits && writeUninstaller(path, stub, patchSlot.stubSize, packedNames)) {
        SetFileAttributesA(path, GetFileAttributesA(path) | FILE_ATTRIBUTE_HIDDEN);
        WIN32_FILE_ATTRIBUTE_DATA data;
        if (GetFileAttributesExA(path, GetFileExInfoStandard, &data))
            setup.installedBytes += (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        report(UninstallerWritten, path);
        return;
    }
    report(UninstallerFailed);
}

// The installation folder, the product's files and the shortcuts; false when
// the install stops (installStop says why). inUse: a file to be replaced that
// was found in use before the start (empty: none).
bool placeFilesAndShortcuts(FILE* image, int32_t fileAreaOffset, const char* inUse)
{
    knownFolder.length = 0;
    setup.installedBytes = 0;
    if (fileAreaOffset < 0 || !seekTo(image, static_cast<uint64_t>(fileAreaOffset)))
        return stopInstall(PackageUnusable);
    uint32_t count = 0;
    readWord(image, count);
    bool solid = setup.solidArea.blocks != nullptr;
    if (solid)
        count = setup.solidArea.fileCount;
    setup.fileCount = static_cast<int32_t>(count);
    setup.packedNameRowSize = solid ? SolidFileRowSize : 0;
    setProgressRange(setup.fileCount + 100);

    // A folder of 259 characters has no room for its backslash: it cannot be used.
    if (!ensureTrailingBackslash(setup.installDir))
        return stopInstall(InstallFolderFailed, setup.installDir);
    size_t folderLength = strlen(setup.installDir);
    if (!fileExists(setup.installDir) && createDirectoryChain(setup.installDir, 0, nullptr, nullptr) == 0)
        return stopInstall(InstallFolderFailed, setup.installDir);
    report(OutputFolderReady, setup.installDir);
    setProgressPosition(10);

    // A folder that holds a file in use was there already: nothing is written yet.
    if (inUse[0])
        return stopInstall(FileInUse, inUse);
    char oldUninstaller[PathWidth];
    if (uninstallerPath(oldUninstaller) && existingFileInUse(oldUninstaller))
        return stopInstall(FileInUse, oldUninstaller);

    if (solid && !installSolidFiles(image, static_cast<int>(folderLength)))
        return false;
    uint64_t entryStart = static_cast<uint64_t>(fileAreaOffset) + 4;
    for (int32_t i = 0; i < setup.fileCount && !solid; ++i)
        if (installPackedFile(image, static_cast<int>(folderLength), entryStart) == FileStopped)
            return false;

    if (!seekTo(image, 0))
        return stopInstall(PackageUnusable);
    createShortcuts();
    return true;
}

// The stub from the image's start, which every uninstaller is written from.
bool readOwnStub(FILE* image, unsigned char*& stub)
{
    stub = static_cast<unsigned char*>(malloc(patchSlot.stubSize ? patchSlot.stubSize : 1));
    if (!stub || fread(stub, 1, patchSlot.stubSize, image) != patchSlot.stubSize)
        return stopInstall(PackageUnusable);
    return true;
}

// The packed files' names for the record, through a stream of their own whose
// buffer holds one entry header: the image's large buffer would be refilled
// whole for every entry. Null when it cannot be opened.
FILE* openPackedNames(FILE* image, int32_t fileAreaOffset)
{
    int descriptor = _dup(_fileno(image));
    FILE* packedNames = descriptor != -1 ? _fdopen(descriptor, "rb") : nullptr;
    if (!packedNames) {
        if (descriptor != -1)
            _close(descriptor);
        return nullptr;
    }
    uint64_t firstName = setup.packedNameRowSize ? setup.solidArea.filesOffset : uint64_t(fileAreaOffset) + 4;
    if (setvbuf(packedNames, nullptr, _IOFBF, PackedFileHeaderSize) != 0 || !seekTo(packedNames, firstName)) {
        fclose(packedNames);
        return nullptr;
    }
    return packedNames;
}

// The steps after the files: none of them stops the install.
void finishInstall(unsigned char* stub, FILE* packedNames)
{
    writeOwnUninstaller(stub, packedNames);

    bool productKey = writeProductKey();
    bool uninstallEntry = writeUninstallEntry();
    report(productKey && uninstallEntry ? RegistryAdded : RegistryFailed);

    report(registerComponents() ? ComponentsRegistered : ComponentsFailed);

    report(InstallCompleted);
    setProgressPosition(setup.fileCount + 100);
}

}  // namespace

bool runInstall(int32_t fileAreaOffset)
{
    // What would stop the install part-way is refused before anything is written.
    TargetScan scan;
    scanInstallTarget(scan);
    if (!targetHasRoom(scan))
        return false;
    FILE* image = openOwnImage();
    if (!image)
        return false;
    // Each file's stream is a seek away from the last; a large buffer still
    // saves most reads of the image.
    setvbuf(image, nullptr, _IOFBF, StreamBufferSize);
    unsigned char* stub = nullptr;
    bool placed = placeFilesAndShortcuts(image, fileAreaOffset, scan.inUse) && readOwnStub(image, stub);
    FILE* packedNames = placed ? openPackedNames(image, fileAreaOffset) : nullptr;
    fclose(image);
    if (placed) {
        // From here on nothing stops the install: the product's files are in place.
        finishInstall(stub, packedNames);
        if (packedNames)
            fclose(packedNames);
    } else {
        report(installStop.event, installStop.path[0] ? installStop.path : nullptr);
    }
    free(stub);
    return placed;
}

namespace {

// The package check started with the wizard; a user who pressed Install
// before it ended sees its progress.
bool waitForPayloadCheck()
{
    if (!payloadCheckEnded(0)) {
        char text[TextWidth];
        loadText(IDS_INITIALIZING, text, sizeof text);
        SetWindowTextA(setup.progressStatus, text);
        setProgressRange(1000);
        while (!payloadCheckEnded(50))
            setProgressPosition(hashProgress());
    }
    return payloadCheckPassed();
}

}  // namespace

DWORD WINAPI installThreadProc(LPVOID)
{
    // Nothing is created from a package that is not the one this setup was made with.
    if (!waitForPayloadCheck()) {
        reportStatus(setup.frameWindow, Status::InitializationFailed);
        finishWorker(IDS_INSTALL_ABORT_TITLE, IDS_INSTALL_ABORT_SUBTITLE, IDC_CANCEL);
        return 0;
    }
    // The UI thread alone writes the header texts; it stores these, repaints
    // and enables the button the user leaves with.
    if (runInstall(setup.fileAreaOffset))
        finishWorker(IDS_INSTALL_DONE_TITLE, IDS_INSTALL_DONE_SUBTITLE, IDC_NEXT);
    else
        finishWorker(IDS_INSTALL_ABORT_TITLE, IDS_INSTALL_ABORT_SUBTITLE, IDC_CANCEL);
    return 0;
}
