// Reads finished images back through the format code: a setup file (stub and
// package) or an uninstaller (stub and record), for inspect and verify.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "mksetup.h"
#include "package/extract.h"
#include "package/package_format.h"
#include "package/uninstall_record.h"

namespace {

#ifdef _WIN32
const char NullDevice[] = "NUL";
#else
const char NullDevice[] = "/dev/null";
#endif

enum ImageKind { NoSlot, BareStub, SetupImage, UninstallerImage };

struct Image {
    FILE* file;
    uint64_t size;
    ImageKind kind;
    uint64_t slotOffset;
    uint32_t stubSize;
    SetupData data;         // package lists or record
    uint32_t groupEntries;  // program-group entries stored in the package
    char recordedFolder[PathWidth];
    int32_t recordedCount;
    uint64_t recordEnd;

    Image() : file(nullptr), size(0), kind(NoSlot), slotOffset(0), stubSize(0), data(), groupEntries(0),
              recordedFolder(), recordedCount(0), recordEnd(0) {}
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image()
    {
        releaseSetupLists(data);
        if (file)
            fclose(file);
    }
};

bool readPayload(Image& image, uint32_t marker, uint32_t stubSize)
{
    releaseSetupLists(image.data);
    image.data = SetupData();
    if (!seekTo(image.file, stubSize))
        return false;
    if (marker == SetupMarker) {
        if (!readPackageLists(image.file, stubSize, "", image.data))
            return false;
        // The reader adds the uninstaller's shortcut to a non-empty group; it is not stored.
        uint32_t nodes = countNodes(image.data.groupShortcuts);
        image.groupEntries = image.data.createGroupLinks && nodes ? nodes - 1 : 0;
        return true;
    }
    if (!readUninstallRecordFrom(image.file, nullptr, image.data, image.recordedFolder, &image.recordedCount))
        return false;
    image.recordEnd = tellPosition(image.file);
    return true;
}

// The slot is the first aligned setup marker (the stub guarantees no earlier
// one). An uninstaller's marker may also occur, aligned by chance, inside the
// stub's code, so an uninstaller marker counts only when a record reads back.
bool openImage(const char* path, Image& image)
{
    image.file = fopen(path, "rb");
    if (!image.file)
        return refuse("cannot open %s", path);
    if (fseek(image.file, 0, SEEK_END) != 0)
        return refuse("cannot read %s", path);
    image.size = tellPosition(image.file);

    static const size_t Chunk = 65536;
    std::vector<unsigned char> buffer(Chunk + 4);
    for (uint64_t base = 0; base < image.size; base += Chunk) {
        if (!seekTo(image.file, base))
            return refuse("cannot read %s", path);
        size_t got = fread(buffer.data(), 1, buffer.size(), image.file);
        for (size_t offset = 0; offset + 8 <= got && offset < Chunk; offset += 4) {
            const unsigned char* word = &buffer[offset];
            uint32_t marker = word[0] | word[1] << 8 | word[2] << 16 | uint32_t(word[3]) << 24;
            if (marker != SetupMarker && marker != UninstallerMarker)
                continue;
            uint32_t stubSize = word[4] | word[5] << 8 | word[6] << 16 | uint32_t(word[7]) << 24;
            bool plausible = stubSize >= base + offset + 8 && stubSize <= image.size;
            if (marker == SetupMarker) {
                image.slotOffset = base + offset;
                image.stubSize = stubSize;
                if (stubSize == 0) {
                    image.kind = BareStub;
                    return true;
                }
                if (!plausible)
                    return refuse("%s: the slot at offset %" PRIu64 " gives stub size %u, outside the file",
                                  path, image.slotOffset, stubSize);
                if (!readPayload(image, marker, stubSize))
                    return refuse("%s: the setup package at offset %u is truncated or damaged", path, stubSize);
                image.kind = SetupImage;
                return true;
            }
            if (plausible && readPayload(image, marker, stubSize)) {
                image.slotOffset = base + offset;
                image.stubSize = stubSize;
                image.kind = UninstallerImage;
                return true;
            }
        }
    }
    return refuse("%s has no patch slot: neither a setup file nor an uninstaller", path);
}

struct PackedEntry {
    char name[PackedFileNameSize];
    uint32_t compressedSize;
    uint64_t offset;  // first byte of the stream
};

// Walks the file area, checking that every stream lies inside the file.
bool listFiles(const char* path, Image& image, std::vector<PackedEntry>& entries, uint64_t& areaEnd)
{
    uint32_t count = 0;
    if (!seekTo(image.file, uint32_t(image.data.fileAreaOffset)) || !readFileCount(image.file, count))
        return refuse("%s: the file area at offset %d is truncated", path, image.data.fileAreaOffset);
    uint64_t position = uint32_t(image.data.fileAreaOffset) + 4;
    for (uint32_t i = 0; i < count; ++i) {
        PackedEntry entry;
        if (!readPackedFileHeader(image.file, entry.name, entry.compressedSize))
            return refuse("%s: the header of packed file %u of %u is truncated", path, i + 1, count);
        entry.offset = position + PackedFileHeaderSize;
        position = entry.offset + entry.compressedSize;
        if (position > image.size)
            return refuse("%s: packed file %s is truncated (%u bytes stored, %" PRIu64 " present)", path,
                          entry.name, entry.compressedSize, image.size - entry.offset);
        entries.push_back(entry);
        if (!seekTo(image.file, position))
            return refuse("cannot read %s", path);
    }
    areaEnd = position;
    return true;
}

void jsonString(const char* text)
{
    putchar('"');
    for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c; ++c) {
        if (*c == '"' || *c == '\\')
            printf("\\%c", *c);
        else if (*c < 0x20 || *c >= 0x7f)
            printf("\\u%04x", *c);  // 8-bit text shown as Latin-1
        else
            putchar(*c);
    }
    putchar('"');
}

void printSetupText(const char* path, Image& image, const std::vector<PackedEntry>& entries, uint64_t areaEnd)
{
    uint64_t compressed = 0;
    for (const PackedEntry& entry : entries)
        compressed += entry.compressedSize;
    printf("setup file %s, %" PRIu64 " bytes\n", path, image.size);
    printf("stub %u bytes, slot at offset %" PRIu64 "\n", image.stubSize, image.slotOffset);
    printf("file area at offset %d: %zu files, %" PRIu64 " bytes compressed\n", image.data.fileAreaOffset,
           entries.size(), compressed);
    if (areaEnd != image.size)
        printf("%" PRIu64 " bytes follow the last file\n", image.size - areaEnd);

    printf("\n[Product]\n");
    for (const HeaderField& f : headerFields)
        printf("%s=%s\n", f.key, f.field(image.data));
    printf("RequiredSpace=%d\n", image.data.requiredSpace);
    for (const ShortcutSection& s : shortcutSections) {
        printf("\n[%s]\n", s.section);
        const ShortcutList& list = image.data.*s.list;
        uint32_t shown = s.list == &SetupData::groupShortcuts ? image.groupEntries : countNodes(list);
        if (s.list == &SetupData::groupShortcuts && shown)
            printf("Name=%s\n", image.data.programGroup);
        const ShortcutNode* node = list.head;
        for (uint32_t i = 0; i < shown; ++i, node = node->next)
            printf("Shortcut=%s|%s\n", node->shortcut.name, node->shortcut.target);
    }
    printf("\n[Files]\n");
    for (const PackedEntry& entry : entries)
        printf("%10u  %s\n", entry.compressedSize, entry.name);
}

void printSetupJson(const char* path, Image& image, const std::vector<PackedEntry>& entries, uint64_t areaEnd)
{
    printf("{\n  \"kind\": \"setup\",\n  \"file\": ");
    jsonString(path);
    printf(",\n  \"fileSize\": %" PRIu64 ",\n  \"slotOffset\": %" PRIu64 ",\n  \"stubSize\": %u,\n", image.size,
           image.slotOffset, image.stubSize);
    printf("  \"fileAreaOffset\": %d,\n  \"trailingBytes\": %" PRIu64 ",\n", image.data.fileAreaOffset,
           image.size - areaEnd);
    printf("  \"header\": {\n");
    for (const HeaderField& f : headerFields) {
        printf("    \"%s\": ", f.name);
        jsonString(f.field(image.data));
        printf(",\n");
    }
    printf("    \"requiredSpace\": %d\n  },\n  \"programGroup\": ", image.data.requiredSpace);
    jsonString(image.groupEntries ? image.data.programGroup : "");
    for (const ShortcutSection& s : shortcutSections) {
        printf(",\n  \"%s\": [", s.name);
        const ShortcutList& list = image.data.*s.list;
        uint32_t shown = s.list == &SetupData::groupShortcuts ? image.groupEntries : countNodes(list);
        const ShortcutNode* node = list.head;
        for (uint32_t i = 0; i < shown; ++i, node = node->next) {
            printf("%s\n    {\"name\": ", i ? "," : "");
            jsonString(node->shortcut.name);
            printf(", \"target\": ");
            jsonString(node->shortcut.target);
            printf("}");
        }
        printf(shown ? "\n  ]" : "]");
    }
    printf(",\n  \"files\": [");
    for (size_t i = 0; i < entries.size(); ++i) {
        printf("%s\n    {\"relativeName\": ", i ? "," : "");
        jsonString(entries[i].name);
        printf(", \"compressedSize\": %u}", entries[i].compressedSize);
    }
    printf(entries.empty() ? "]\n}\n" : "\n  ]\n}\n");
}

struct LinkSection {
    const char* name;
    LinkList SetupData::*list;
};

const LinkSection linkSections[] = {
    {"groupLinks", &SetupData::groupLinks},
    {"startMenuLinks", &SetupData::startMenuLinks},
    {"desktopLinks", &SetupData::desktopLinks},
    {"quickLaunchLinks", &SetupData::quickLaunchLinks},
};

void printRecordText(const char* path, Image& image)
{
    SetupData& data = image.data;
    printf("uninstaller %s, %" PRIu64 " bytes\n", path, image.size);
    printf("stub %u bytes, slot at offset %" PRIu64 "\n", image.stubSize, image.slotOffset);
    printf("record %" PRIu64 " bytes\n", image.recordEnd - image.stubSize);
    if (image.recordEnd != image.size)
        printf("%" PRIu64 " bytes follow the record\n", image.size - image.recordEnd);
    printf("\nproductName=%s\nproductVersion=%s\nmainExe=%s\nproductId=%s\ninstallDir=%s\n", data.productName,
           data.productVersion, data.mainExe, data.productId, image.recordedFolder);
    printf("\n[installedFiles] %d\n", image.recordedCount);
    for (const FileNameNode* node = data.installedFiles.head; node; node = node->next)
        printf("%s\n", node->name);
    for (const LinkSection& s : linkSections) {
        const LinkList& links = data.*s.list;
        printf("\n[%s] %u\n", s.name, links.count);
        if (s.list == &SetupData::groupLinks)
            printf("programsFolder=%s\n", data.programsFolder);
        for (const LinkNode* node = links.nodes.head; node; node = node->next)
            printf("%s\n", node->path);
    }
}

void printRecordJson(const char* path, Image& image)
{
    SetupData& data = image.data;
    printf("{\n  \"kind\": \"uninstaller\",\n  \"file\": ");
    jsonString(path);
    printf(",\n  \"fileSize\": %" PRIu64 ",\n  \"slotOffset\": %" PRIu64 ",\n  \"stubSize\": %u,\n", image.size,
           image.slotOffset, image.stubSize);
    printf("  \"recordSize\": %" PRIu64 ",\n  \"trailingBytes\": %" PRIu64 ",\n", image.recordEnd - image.stubSize,
           image.size - image.recordEnd);
    const char* texts[][2] = {{"productName", data.productName}, {"productVersion", data.productVersion},
                              {"mainExe", data.mainExe},         {"productId", data.productId},
                              {"installDir", image.recordedFolder}, {"programsFolder", data.programsFolder}};
    for (const auto& text : texts) {
        printf("  \"%s\": ", text[0]);
        jsonString(text[1]);
        printf(",\n");
    }
    printf("  \"fileCount\": %d,\n  \"installedFiles\": [", image.recordedCount);
    for (const FileNameNode* node = data.installedFiles.head; node; node = node->next) {
        printf("%s\n    ", node == data.installedFiles.head ? "" : ",");
        jsonString(node->name);
    }
    printf(data.installedFiles.head ? "\n  ]" : "]");
    for (const LinkSection& s : linkSections) {
        const LinkList& links = data.*s.list;
        printf(",\n  \"%s\": [", s.name);
        for (const LinkNode* node = links.nodes.head; node; node = node->next) {
            printf("%s\n    ", node == links.nodes.head ? "" : ",");
            jsonString(node->path);
        }
        printf(links.nodes.head ? "\n  ]" : "]");
    }
    printf("\n}\n");
}

}  // namespace

bool inspectImage(const char* path, bool json)
{
    Image image;
    if (!openImage(path, image))
        return false;
    if (image.kind == BareStub) {
        if (json) {
            printf("{\n  \"kind\": \"stub\",\n  \"file\": ");
            jsonString(path);
            printf(",\n  \"fileSize\": %" PRIu64 ",\n  \"slotOffset\": %" PRIu64 "\n}\n", image.size,
                   image.slotOffset);
        } else {
            printf("stub %s, %" PRIu64 " bytes, slot at offset %" PRIu64 ", no payload\n", path, image.size,
                   image.slotOffset);
        }
        return true;
    }
    if (image.kind == UninstallerImage) {
        if (json)
            printRecordJson(path, image);
        else
            printRecordText(path, image);
        return true;
    }
    std::vector<PackedEntry> entries;
    uint64_t areaEnd = 0;
    if (!listFiles(path, image, entries, areaEnd))
        return false;
    if (json)
        printSetupJson(path, image, entries, areaEnd);
    else
        printSetupText(path, image, entries, areaEnd);
    return true;
}

bool verifySetup(const char* path)
{
    Image image;
    if (!openImage(path, image))
        return false;
    if (image.kind != SetupImage)
        return refuse("%s is not a setup file", path);
    std::vector<PackedEntry> entries;
    uint64_t areaEnd = 0;
    if (!listFiles(path, image, entries, areaEnd))
        return false;
    FILE* sink = fopen(NullDevice, "wb");
    if (!sink)
        return refuse("cannot open %s", NullDevice);
    Progress progress = startProgress();
    bool ok = true;
    for (size_t i = 0; i < entries.size() && ok; ++i) {
        const PackedEntry& entry = entries[i];
        showProgress(progress, i + 1, entries.size(), entry.name);
        if (!seekTo(image.file, entry.offset)) {
            ok = refuse("cannot read %s", path);
            break;
        }
        int32_t consumed = extractStream(sink, image.file);
        if (uint32_t(consumed) != entry.compressedSize) {
            endProgress(progress);
            ok = refuse("%s: packed file %s is damaged: its stream takes %d bytes where %u are stored", path,
                        entry.name, consumed, entry.compressedSize);
        } else if (!extractionComplete()) {
            // Damage inside the data can still consume exactly the stored size.
            endProgress(progress);
            ok = refuse("%s: packed file %s is damaged: its stream does not end with a matching check value",
                        path, entry.name);
        }
    }
    endProgress(progress);
    fclose(sink);
    if (!ok)
        return false;
    if (areaEnd != image.size)
        warn("%s: %" PRIu64 " bytes follow the last packed file", path, image.size - areaEnd);
    printf("%s: %zu files ok\n", path, entries.size());
    return true;
}
