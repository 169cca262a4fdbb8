#include "package/package_format.h"
#include <cstddef>
#include <cctype>
#include <cstring>
#include "package/file_words.h"

const ShortcutSection shortcutSections[ShortcutSectionCount] = {
    {"ProgramGroup", "groupShortcuts", &SetupData::groupShortcuts, &SetupData::createGroupLinks, &SetupData::groupLinks,
     "groupLinks"},
    {"StartMenu", "startMenuShortcuts", &SetupData::startMenuShortcuts, &SetupData::createStartMenuLinks,
     &SetupData::startMenuLinks, "startMenuLinks"},
    {"Desktop", "desktopShortcuts", &SetupData::desktopShortcuts, &SetupData::createDesktopLinks,
     &SetupData::desktopLinks, "desktopLinks"},
    {"QuickLaunch", "quickLaunchShortcuts", &SetupData::quickLaunchShortcuts, &SetupData::createQuickLaunchLinks,
     &SetupData::quickLaunchLinks, "quickLaunchLinks"},
};

const HeaderField headerFields[HeaderTextFieldCount] = {
    {"ProductName", "productName", offsetof(SetupData, productName), NameWidth},
    {"ProductVersion", "productVersion", offsetof(SetupData, productVersion), NameWidth},
    {"FolderName", "folderName", offsetof(SetupData, folderName), NameWidth},
    {"DisplayName", "displayName", offsetof(SetupData, displayName), NameWidth},
    {"MainExe", "mainExe", offsetof(SetupData, mainExe), NameWidth},
    {"Publisher", "publisher", offsetof(SetupData, publisher), NameWidth},
    {"URLInfoAbout", "urlInfoAbout", offsetof(SetupData, urlInfoAbout), NameWidth},
    {"DisplayVersion", "displayVersion", offsetof(SetupData, displayVersion), NameWidth},
    {"Contact", "contact", offsetof(SetupData, contact), NameWidth},
    {"HelpLink", "helpLink", offsetof(SetupData, helpLink), NameWidth},
    {"HelpTelephone", "helpTelephone", offsetof(SetupData, helpTelephone), NameWidth},
    {"Readme", "readme", offsetof(SetupData, readme), NameWidth},
    {"URLUpdateInfo", "urlUpdateInfo", offsetof(SetupData, urlUpdateInfo), NameWidth},
    {"ProductId", "productId", offsetof(SetupData, productId), NameWidth},
    {"Comments", "comments", offsetof(SetupData, comments), CommentsWidth},
};

namespace {

// The forbidden characters besides those below 32.
const char NameForbidden[] = "\\/:<>\"|?*";

bool isDeviceName(const char* part, size_t length)
{
    static const char* const devices[] = {"CON", "PRN", "AUX", "NUL", "COM", "LPT"};
    // The device is the part before the first dot: "nul.txt" is NUL as well.
    size_t stem = 0;
    while (stem < length && part[stem] != '.')
        ++stem;
    if (stem != 3 && stem != 4)
        return false;
    char upper[4];
    for (size_t i = 0; i < 3; ++i)
        upper[i] = static_cast<char>(toupper(static_cast<unsigned char>(part[i])));
    for (int i = 0; i < 6; ++i) {
        if (memcmp(upper, devices[i], 3) != 0)
            continue;
        if (i < 4)
            return stem == 3;
        return stem == 4 && part[3] >= '1' && part[3] <= '9';
    }
    return false;
}

bool isSafeComponent(const char* part, size_t length)
{
    if (length == 0 || part[length - 1] == '.' || part[length - 1] == ' ')
        return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(part[i]);
        if (c < 32 || strchr(NameForbidden, c))
            return false;
    }
    return !isDeviceName(part, length);
}

bool textTerminated(const char* text, size_t width)
{
    return memchr(text, '\0', width) != nullptr;
}

// What the stub builds paths and registry keys from must be usable: an empty
// product name would put its values straight into Software and its clean-up
// would delete that key's subkeys. With a program group the product name
// also names the uninstaller's shortcut file.
bool identitySafe(const SetupData& data)
{
    if (!data.productName[0] || strchr(data.productName, '\\') || !data.productVersion[0] ||
        !isSafeFileName(data.folderName, sizeof data.folderName))
        return false;
    return !data.createGroupLinks || (isSafeFileName(data.productName, sizeof data.productName) &&
                                      isSafeRelativePath(data.programGroup, sizeof data.programGroup));
}

// Reads one list's count, group name and entries; bytes gets the count's and
// the entries' bytes (the list's byte sum, without the group name).
bool readShortcutList(FILE* package, const ShortcutSection& row, SetupData& data, uint32_t& bytes)
{
    uint32_t count = 0;
    bytes = static_cast<uint32_t>(readWord(package, count));
    if (bytes != 4)
        return false;
    data.*row.create = count != 0;
    if (count == 0)
        return true;
    if (isGroupSection(row) && readField(package, data.programGroup, NameWidth) != NameWidth)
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
        // The link file is named after it.
        if (got != ShortcutSpecSize || !isSafeFileName(node->shortcut.name, sizeof node->shortcut.name))
            return false;
    }
    return true;
}

}  // namespace

bool isSafeFileName(const char* name, size_t width)
{
    return textTerminated(name, width) && isSafeComponent(name, strlen(name));
}

bool isSafeRelativePath(const char* name, size_t width)
{
    if (!textTerminated(name, width))
        return false;
    const char* part = name;
    for (;;) {
        const char* end = strchr(part, '\\');
        size_t length = end ? static_cast<size_t>(end - part) : strlen(part);
        if (!isSafeComponent(part, length))
            return false;
        if (!end)
            return true;
        part = end + 1;
    }
}

bool readPackageLists(FILE* package, uint32_t stubSize, const char* uninstallShortcutFormat, SetupData& data)
{
    uint32_t headerBytes = 0;
    for (const HeaderField& field : headerFields)
        headerBytes += static_cast<uint32_t>(readField(package, field.field(data), field.width));
    uint32_t requiredSpace = 0;
    headerBytes += static_cast<uint32_t>(readWord(package, requiredSpace));
    data.requiredSpace = static_cast<int32_t>(requiredSpace);
    if (headerBytes != PackageHeaderSize)
        return false;

    uint64_t areaOffset = uint64_t(stubSize) + PackageHeaderSize;
    for (const ShortcutSection& row : shortcutSections) {
        uint32_t bytes = 0;
        if (!readShortcutList(package, row, data, bytes))
            return false;
        areaOffset += bytes;
        if (isGroupSection(row) && data.*row.create) {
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
    return identitySafe(data);
}

bool writePackageHeader(FILE* package, const SetupData& data)
{
    size_t written = 0;
    for (const HeaderField& field : headerFields)
        written += fwrite(field.field(data), 1, field.width, package);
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
    for (const ShortcutSection& row : shortcutSections)
        if (!writeShortcutList(package, data.*row.list, isGroupSection(row) ? data.programGroup : nullptr))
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

bool checkFileArea(FILE* package)
{
    uint32_t fileCount = 0;
    if (!readFileCount(package, fileCount))
        return false;
    // Each stream is skipped by an absolute seek: a relative one asks the
    // system for the position first.
    uint64_t entryStart = tellPosition(package);
    for (uint32_t i = 0; i < fileCount; ++i) {
        char relativeName[PackedFileNameSize];
        uint32_t compressedSize = 0;
        // The raw field: a name without its NUL is not cut into another name here.
        if (fread(relativeName, 1, sizeof relativeName, package) != sizeof relativeName ||
            readWord(package, compressedSize) != 4)
            return false;
        entryStart += PackedFileHeaderSize + uint64_t(compressedSize);
        if (!isSafeRelativePath(relativeName, sizeof relativeName) || compressedSize > INT32_MAX ||
            !seekTo(package, entryStart))
            return false;
    }
    return true;
}
