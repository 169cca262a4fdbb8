#include "package/package_format.h"
#include <cstddef>
#include <cstring>
#include "package/file_words.h"

namespace {

struct HeaderField {
    size_t offset;
    uint32_t width;
};

// The header's text fields in file order; requiredSpace follows as a word.
const HeaderField headerFields[] = {
    {offsetof(SetupData, productName), NameWidth},
    {offsetof(SetupData, productVersion), NameWidth},
    {offsetof(SetupData, folderName), NameWidth},
    {offsetof(SetupData, displayName), NameWidth},
    {offsetof(SetupData, mainExe), NameWidth},
    {offsetof(SetupData, publisher), NameWidth},
    {offsetof(SetupData, urlInfoAbout), NameWidth},
    {offsetof(SetupData, displayVersion), NameWidth},
    {offsetof(SetupData, contact), NameWidth},
    {offsetof(SetupData, helpLink), NameWidth},
    {offsetof(SetupData, helpTelephone), NameWidth},
    {offsetof(SetupData, readme), NameWidth},
    {offsetof(SetupData, urlUpdateInfo), NameWidth},
    {offsetof(SetupData, productId), NameWidth},
    {offsetof(SetupData, comments), CommentsWidth},
};

struct ListRow {
    ShortcutList SetupData::*list;
    uint8_t SetupData::*flag;
    bool hasGroupName;
};

const ListRow packageLists[] = {
    {&SetupData::groupShortcuts, &SetupData::createGroupLinks, true},
    {&SetupData::startMenuShortcuts, &SetupData::createStartMenuLinks, false},
    {&SetupData::desktopShortcuts, &SetupData::createDesktopLinks, false},
    {&SetupData::quickLaunchShortcuts, &SetupData::createQuickLaunchLinks, false},
};

char* fieldOf(SetupData& data, const HeaderField& field)
{
    return reinterpret_cast<char*>(&data) + field.offset;
}

const char* fieldOf(const SetupData& data, const HeaderField& field)
{
    return reinterpret_cast<const char*>(&data) + field.offset;
}

// Reads one list's count, group name and entries; bytes gets the count's and
// the entries' bytes (the list's byte sum, without the group name).
bool readShortcutList(FILE* package, const ListRow& row, SetupData& data, uint32_t& bytes)
{
    uint32_t count = 0;
    bytes = static_cast<uint32_t>(readWord(package, count));
    if (bytes != 4)
        return false;
    data.*row.flag = count != 0;
    if (count == 0)
        return true;
    if (row.hasGroupName && readField(package, data.programGroup, NameWidth) != NameWidth)
        return false;
    // Entries whose bytes would not fit the 32-bit sum cannot match it.
    if (count > (UINT32_MAX - 4) / ShortcutSpecSize)
        return false;
    ShortcutList& list = data.*row.list;
    // Stop at the first short read: a count far beyond the file's end must not
    // allocate and read on for billions of entries.
    for (uint32_t i = 0; i < count; ++i) {
        ShortcutNode* node = appendNode(list);
        if (!node)
            return false;
        size_t got = readField(package, node->shortcut.name, ShortcutTextWidth);
        got += readField(package, node->shortcut.target, ShortcutTextWidth);
        bytes += static_cast<uint32_t>(got);
        if (got != ShortcutSpecSize)
            return false;
    }
    return true;
}

}  // namespace

bool readPackageLists(FILE* package, uint32_t stubSize, const char* uninstallShortcutFormat, SetupData& data)
{
    uint32_t headerBytes = 0;
    for (const HeaderField& field : headerFields)
        headerBytes += static_cast<uint32_t>(readField(package, fieldOf(data, field), field.width));
    uint32_t requiredSpace = 0;
    headerBytes += static_cast<uint32_t>(readWord(package, requiredSpace));
    data.requiredSpace = static_cast<int32_t>(requiredSpace);
    if (headerBytes != PackageHeaderSize)
        return false;

    uint64_t areaOffset = uint64_t(stubSize) + PackageHeaderSize;
    for (const ListRow& row : packageLists) {
        uint32_t bytes = 0;
        if (!readShortcutList(package, row, data, bytes))
            return false;
        areaOffset += bytes;
        if (row.hasGroupName && data.*row.flag) {
            areaOffset += NameWidth;
            // Not read from the package, so not part of its byte sum; without
            // memory the list simply ends without it.
            ShortcutNode* node = appendNode(data.*row.list);
            if (node) {
                snprintf(node->shortcut.name, sizeof node->shortcut.name, uninstallShortcutFormat, data.productName);
                copyField(node->shortcut.target, UninstallerFileName);
            }
        }
    }
    // fileAreaOffset is a signed 32-bit offset.
    if (areaOffset > INT32_MAX)
        return false;
    data.fileAreaOffset = static_cast<int32_t>(areaOffset);
    return true;
}

bool writePackageHeader(FILE* package, const SetupData& data)
{
    size_t written = 0;
    for (const HeaderField& field : headerFields)
        written += fwrite(fieldOf(data, field), 1, field.width, package);
    written += writeWord(package, static_cast<uint32_t>(data.requiredSpace));
    return written == PackageHeaderSize;
}

bool writeShortcutList(FILE* package, const ShortcutList& list, const char* groupName)
{
    uint32_t count = countNodes(list);
    if (writeWord(package, count) != 4)
        return false;
    if (groupName && count != 0) {
        char field[NameWidth] = {};
        copyField(field, groupName);
        if (fwrite(field, 1, sizeof field, package) != sizeof field)
            return false;
    }
    for (const ShortcutNode* node = list.head; node; node = node->next)
        if (fwrite(&node->shortcut, 1, sizeof node->shortcut, package) != ShortcutSpecSize)
            return false;
    return true;
}

bool writePackageLists(FILE* package, const SetupData& data)
{
    for (const ListRow& row : packageLists)
        if (!writeShortcutList(package, data.*row.list, row.hasGroupName ? data.programGroup : nullptr))
            return false;
    return true;
}

bool writeFileCount(FILE* package, uint32_t fileCount)
{
    return writeWord(package, fileCount) == 4;
}

bool writePackedFileHeader(FILE* package, const char* relativeName, uint32_t compressedSize)
{
    char field[PackedFileNameSize] = {};
    if (strlen(relativeName) >= sizeof field)
        return false;
    copyField(field, relativeName);
    return fwrite(field, 1, sizeof field, package) == sizeof field && writeWord(package, compressedSize) == 4;
}

bool readFileCount(FILE* package, uint32_t& fileCount)
{
    return readWord(package, fileCount) == 4;
}

bool readPackedFileHeader(FILE* package, char (&relativeName)[PackedFileNameSize], uint32_t& compressedSize)
{
    if (readField(package, relativeName, sizeof relativeName) != sizeof relativeName)
        return false;
    return readWord(package, compressedSize) == 4;
}
