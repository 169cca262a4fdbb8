#include "format/uninstall_record.h"
#include <cctype>
#include <cstring>
#include "format/file_words.h"
#include "format/package_format.h"
#include "format/paths.h"
#include "format/payload_seal.h"
#include "format/pe_header.h"
#include "format/registrations.h"

namespace {

// A record text field must end inside its width: cut, a recorded path could
// name another file. Returns the bytes read, 0 for a field without its NUL,
// so that the section's byte count fails.
size_t readRecordField(FILE* file, char* field, size_t width)
{
    size_t got = fread(field, 1, width, file);
    bool terminated = memchr(field, '\0', got) != nullptr;
    if (got < width)
        memset(field + got, 0, width - got);
    field[width - 1] = '\0';
    return got == width && !terminated ? 0 : got;
}

bool writeLinkList(FILE* file, const LinkList& links, const char* folder)
{
    uint64_t written = writeWord(file, links.count);
    if (folder && fwrite(folder, 1, PathWidth, file) != PathWidth)
        return false;
    if (links.count != 0)
        for (const LinkNode* node = links.nodes.head; node; node = node->next)
            written += fwrite(node->path, 1, PathWidth, file);
    return written == uint64_t(PathWidth) * links.count + 4;
}

// The names of count entries read from a package, each stored as an
// installedFiles node holds it: cut to its width, zeros after the NUL. The
// seek goes past each stream from the entry's start, never relative to where
// the buffered file stands; with rowSize, past rows of that size that each
// begin with a name (the solid index).
bool writePackedNames(FILE* file, FILE* package, int32_t count, uint32_t rowSize)
{
    uint64_t entryStart = tellPosition(package);
    for (int32_t i = 0; i < count; ++i) {
        char packed[PackedFileNameSize];
        uint32_t compressedSize = 0;
        // Checked again where it is used, as the name stands once cut to its field.
        if (!seekTo(package, entryStart) || !readPackedFileHeader(package, packed, compressedSize) ||
            !isSafeRelativePath(packed, sizeof packed))
            return false;
        char name[RelativeNameWidth] = {};
        copyField(name, packed);
        if (fwrite(name, 1, RelativeNameWidth, file) != RelativeNameWidth)
            return false;
        entryStart += rowSize ? rowSize : PackedFileHeaderSize + uint64_t(compressedSize);
    }
    return true;
}

bool writeFileNames(FILE* file, const SetupData& data)
{
    uint64_t nameBytes = 0;
    int64_t nodes = 0;
    for (const FileNameNode* node = data.installedFiles.head; node; node = node->next, ++nodes)
        nameBytes += fwrite(node->name, 1, RelativeNameWidth, file);
    return nodes == data.fileCount && nameBytes == uint64_t(RelativeNameWidth) * uint64_t(nodes);
}

// The file count (to recordedCount when given), then the names. A count below
// 1 names no files; a count beyond the file's end stops at the first short read.
bool readFileNames(FILE* file, SetupData& data, int32_t* recordedCount)
{
    uint32_t count = 0;
    if (readWord(file, count) != 4)
        return false;
    if (recordedCount)
        *recordedCount = static_cast<int32_t>(count);
    int32_t files = static_cast<int32_t>(count);
    for (int32_t i = 0; i < files; ++i) {
        FileNameNode* node = appendNode(data.installedFiles);
        if (!node)
            return false;
        if (readRecordField(file, node->name, RelativeNameWidth) != RelativeNameWidth)
            return false;
    }
    return true;
}

bool readLinkList(FILE* file, LinkList& links, char* folder)
{
    if (readWord(file, links.count) != 4)
        return false;
    if (folder && readRecordField(file, folder, PathWidth) != PathWidth)
        return false;
    // Stop at the first short read, so a count beyond the file's end cannot
    // allocate node after node.
    for (uint32_t i = 0; i < links.count; ++i) {
        LinkNode* node = appendNode(links.nodes);
        if (!node)
            return false;
        if (readRecordField(file, node->path, PathWidth) != PathWidth)
            return false;
    }
    return true;
}

}  // namespace

bool patchStubSlot(unsigned char* stub, uint32_t length, uint32_t searchMarker,
                   uint32_t newMarker, uint32_t stubSize, int64_t* slotOffset)
{
    int64_t slot = findSlot(stub, length, searchMarker);
    if (slot < 0)
        return false;
    putWord(stub + slot, newMarker);
    putWord(stub + slot + 4, stubSize);
    // A seal belongs to the payload it was made for, never to the next one.
    putSealInSlot(stub + slot, PayloadSeal{});
    if (slotOffset)
        *slotOffset = slot;
    return true;
}

bool writeUninstallRecord(FILE* file, const SetupData& data, FILE* packedNames)
{
    char folder[PathWidth] = {};
    copyField(folder, data.installDir);
    stripTrailingBackslash(folder);

    for (const RecordItem& item : recordLayout) {
        bool written = true;
        switch (item.kind) {
        case RecordIdentityText:
            written = fwrite(data.*item.text, 1, NameWidth, file) == NameWidth;
            break;
        case RecordInstallDir:
            written = fwrite(folder, 1, PathWidth, file) == PathWidth;
            break;
        case RecordInstalledFiles:
            written = writeWord(file, static_cast<uint32_t>(data.fileCount)) == 4 &&
                      (packedNames ? writePackedNames(file, packedNames, data.fileCount, data.packedNameRowSize) : writeFileNames(file, data));
            break;
        case RecordLinks:
            // programsFolder sits between the group count and its paths.
            written = writeLinkList(file, data.*item.set->links,
                                    isGroupSection(*item.set) ? data.programsFolder : nullptr);
            break;
        }
        if (!written)
            return false;
    }
    return true;
}

bool writeUninstallerImage(FILE* file, unsigned char* stub, uint32_t length, const SetupData& data,
                           FILE* packedNames, int64_t slotOffset, DigestFunction digest)
{
    PeFields pe = {};
    bool hasHeader = readPeFields(stub, length, pe);
    if (hasHeader) {
        putWord(stub + pe.securityOffset, 0);
        putWord(stub + pe.securityOffset + 4, 0);
    }
    if (fwrite(stub, 1, length, file) != length || !writeUninstallRecord(file, data, packedNames) ||
        !writeRegistrations(file, data.registrations))
        return false;
    if (digest && (slotOffset < 0 || !sealPayload(file, uint64_t(slotOffset), length, digest)))
        return false;
    return !hasHeader || refreshPeChecksum(file, pe);
}

bool readUninstallRecordFrom(FILE* file, const char* expectedFolder, SetupData& data,
                             char* recordedFolder, int32_t* recordedCount)
{
    for (const RecordItem& item : recordLayout) {
        bool read = true;
        switch (item.kind) {
        case RecordIdentityText:
            read = readRecordField(file, data.*item.text, NameWidth) == NameWidth;
            break;
        case RecordInstallDir: {
            char folder[PathWidth];
            read = readRecordField(file, folder, PathWidth) == PathWidth;
            if (read && recordedFolder)
                memcpy(recordedFolder, folder, PathWidth);
            // An uninstaller copied into another folder must not uninstall there.
            if (read && expectedFolder && !sameTextIgnoringCase(folder, expectedFolder))
                return false;
            break;
        }
        case RecordInstalledFiles:
            read = readFileNames(file, data, recordedCount);
            break;
        case RecordLinks:
            read = readLinkList(file, data.*item.set->links, isGroupSection(*item.set) ? data.programsFolder : nullptr);
            break;
        }
        if (!read)
            return false;
    }
    return true;
}

bool readRecordRegistrations(FILE* file, SetupData& data, bool* found, PackageFault* fault)
{
    // The same extension as behind a package, with the same fallback.
    return readPackageRegistrations(file, data, fault, found);
}

namespace {

// After "\\": a server and a share, each a plain name, so that no device path
// ("\\?\", "\\.\") passes as a share. Returns what follows the share's root
// (its backslash skipped), null when the root is not such a share.
const char* afterShareRoot(const char* path)
{
    const char* server = path + 2;
    size_t serverLength = strcspn(server, "\\/");
    if (server[serverLength] != '\\' || nameComponentFault(server, serverLength) != NameSafe)
        return nullptr;
    const char* share = server + serverLength + 1;
    size_t shareLength = strcspn(share, "\\/");
    if ((share[shareLength] != '\\' && share[shareLength] != '\0') ||
        nameComponentFault(share, shareLength) != NameSafe)
        return nullptr;
    const char* rest = share + shareLength;
    return *rest ? rest + 1 : rest;
}

}  // namespace

bool isPlainFullPath(const char* path)
{
    const char* rest = nullptr;
    if (((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z')) && path[1] == ':' &&
        path[2] == '\\')
        rest = path + 3;
    else if (path[0] == '\\' && path[1] == '\\')
        rest = afterShareRoot(path);
    if (!rest)
        return false;
    for (const char* part = rest; *part;) {
        size_t length = strcspn(part, "\\/");
        if (length == 2 && part[0] == '.' && part[1] == '.')
            return false;
        part += length;
        if (*part)
            ++part;
    }
    return true;
}

bool isRecordedLinkPath(const char* path)
{
    size_t length = strlen(path);
    const size_t extension = sizeof LinkExtension - 1;
    if (length <= extension || !isPlainFullPath(path))
        return false;
    for (size_t i = 0; i < extension; ++i)
        if (tolower(static_cast<unsigned char>(path[length - extension + i])) != LinkExtension[i])
            return false;
    return true;
}
