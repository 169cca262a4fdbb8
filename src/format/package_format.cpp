#include "format/package_format.h"
#include <cctype>
#include <cstdarg>
#include <cstddef>
#include <cstring>
#include "format/file_words.h"
#include "format/registrations.h"

constexpr HeaderField headerFields[HeaderTextFieldCount] = {
    {"ProductName", "productName", offsetof(SetupData, productName), NameWidth, HeaderProductName, true},
    {"ProductVersion", "productVersion", offsetof(SetupData, productVersion), NameWidth, HeaderText, false},
    {"FolderName", "folderName", offsetof(SetupData, folderName), NameWidth, HeaderFolderName, true},
    {"DisplayName", "displayName", offsetof(SetupData, displayName), NameWidth, HeaderText, true},
    {"MainExe", "mainExe", offsetof(SetupData, mainExe), NameWidth, HeaderPackedFile, true},
    {"Publisher", "publisher", offsetof(SetupData, publisher), NameWidth, HeaderText, false},
    {"URLInfoAbout", "urlInfoAbout", offsetof(SetupData, urlInfoAbout), NameWidth, HeaderText, false},
    {"DisplayVersion", "displayVersion", offsetof(SetupData, displayVersion), NameWidth, HeaderText, false},
    {"Contact", "contact", offsetof(SetupData, contact), NameWidth, HeaderText, false},
    {"HelpLink", "helpLink", offsetof(SetupData, helpLink), NameWidth, HeaderText, false},
    {"HelpTelephone", "helpTelephone", offsetof(SetupData, helpTelephone), NameWidth, HeaderText, false},
    {"Readme", "readme", offsetof(SetupData, readme), NameWidth, HeaderPackedFile, false},
    {"URLUpdateInfo", "urlUpdateInfo", offsetof(SetupData, urlUpdateInfo), NameWidth, HeaderText, false},
    {"ProductId", "productId", offsetof(SetupData, productId), NameWidth, HeaderText, true},
    {"Comments", "comments", offsetof(SetupData, comments), CommentsWidth, HeaderText, false},
};
// A field without its row would leave a hole in the header: does not compile.
static_assert([] {
    uint32_t width = 0;
    for (const HeaderField& row : headerFields)
        width += row.width;
    return width + 4 == PackageHeaderSize;
}(), "the header's text fields fill it up to requiredSpace");

namespace {

// The forbidden characters besides those below 32.
const char NameForbidden[] = "\\/:<>\"|?*";

// Device names as Windows reads a name: the part before its first dot, blanks
// at its end dropped, in any case ("nul.txt", "Con .log"). Ports are numbered
// 1 to 9 and with the superscript digits, which names read as Windows-1252
// hold as 0xB9, 0xB2 and 0xB3.
const char* const deviceNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
const char* const portNames[] = {"COM", "LPT"};
const char portNumbers[] = "123456789\xB9\xB2\xB3";

bool sameLettersIgnoringCase(const char* part, const char* upper, size_t length)
{
    for (size_t i = 0; i < length; ++i)
        if (toupper(static_cast<unsigned char>(part[i])) != static_cast<unsigned char>(upper[i]))
            return false;
    return true;
}

bool isDeviceName(const char* part, size_t length)
{
    size_t stem = 0;
    while (stem < length && part[stem] != '.')
        ++stem;
    while (stem > 0 && part[stem - 1] == ' ')
        --stem;
    for (const char* device : deviceNames)
        if (stem == strlen(device) && sameLettersIgnoringCase(part, device, stem))
            return true;
    for (const char* port : portNames)
        if (stem == 4 && sameLettersIgnoringCase(part, port, 3) && part[3] != '\0' && strchr(portNumbers, part[3]))
            return true;
    return false;
}

NameFault componentFault(const char* part, size_t length)
{
    if (length == 0)
        return NameEmptyPart;
    if ((length == 1 && part[0] == '.') || (length == 2 && part[0] == '.' && part[1] == '.'))
        return NameDotPart;
    if (part[length - 1] == '.' || part[length - 1] == ' ')
        return NameTrailingDotOrBlank;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(part[i]);
        if (c < 32 || strchr(NameForbidden, c))
            return NameForbiddenCharacter;
    }
    return isDeviceName(part, length) ? NameDeviceName : NameSafe;
}

bool textTerminated(const char* text, size_t width)
{
    return memchr(text, '\0', width) != nullptr;
}

// Records where a package breaks which rule (where formatted like printf);
// returns false, for the readers to return.
bool fail(PackageFault* fault, const char* rule, const char* where, ...)
{
    va_list arguments;
    va_start(arguments, where);
    putFault(fault, rule, where, arguments);
    va_end(arguments);
    return false;
}

const char EndsInside[] = "the package ends inside it";

// What the stub builds paths and registry keys from must be usable: an empty
// product name would put its values straight into Software and its clean-up
// would delete that key's subkeys. The version and the texts only fill
// values and windows. The folder name is appended to the program files
// folder, so vendor folders may lead to it ("Acme\Paint").
bool identitySafe(const SetupData& data, PackageFault* fault)
{
    char text[PathWidth];
    if (!data.productName[0])
        return fail(fault, "it is empty", "productName");
    if (strchr(data.productName, '\\'))
        return fail(fault, "a product name holds no backslash", "productName %s", shownName(data.productName, text));
    NameFault name = relativePathFault(data.folderName, sizeof data.folderName);
    if (name != NameSafe)
        return fail(fault, nameFaultTexts[name], "folderName %s", shownName(data.folderName, text));
    if (!data.createGroupLinks)
        return true;
    name = embeddedNameFault(data.productName, sizeof data.productName);
    if (name != NameSafe)
        return fail(fault, nameFaultTexts[name], "productName %s, which names the uninstaller's shortcut",
                    shownName(data.productName, text));
    if (!data.programGroup[0])
        return true;
    name = relativePathFault(data.programGroup, sizeof data.programGroup);
    if (name != NameSafe)
        return fail(fault, nameFaultTexts[name], "programGroup %s", shownName(data.programGroup, text));
    return true;
}

// Reads one list's count, group name and entries; bytes gets the count's and
// the entries' bytes (the list's byte sum, without the group name).
bool readShortcutList(FILE* package, const ShortcutSection& row, SetupData& data, uint32_t& bytes,
                      PackageFault* fault)
{
    uint32_t count = 0;
    bytes = static_cast<uint32_t>(readWord(package, count));
    if (bytes != 4)
        return fail(fault, EndsInside, "the count of %s", row.name);
    data.*row.create = count != 0;
    if (count == 0)
        return true;
    if (isGroupSection(row) && readField(package, data.programGroup, NameWidth) != NameWidth)
        return fail(fault, EndsInside, "programGroup");
    // Entries whose bytes would not fit the 32-bit sum cannot match it.
    if (count > (UINT32_MAX - 4) / ShortcutSpecSize)
        return fail(fault, "more entries than a package can hold", "the count of %s, %u", row.name, count);
    ShortcutList& list = data.*row.list;
    // Stop at the first short read: a count far beyond the file's end must not
    // allocate and read on for billions of entries.
    for (uint32_t i = 0; i < count; ++i) {
        ShortcutNode* node = appendNode(list);
        if (!node)
            return fail(fault, "out of memory", "entry %u of %u of %s", i + 1, count, row.name);
        size_t got = readField(package, node->shortcut.name, ShortcutTextWidth);
        got += readField(package, node->shortcut.target, ShortcutTextWidth);
        bytes += static_cast<uint32_t>(got);
        if (got != ShortcutSpecSize)
            return fail(fault, EndsInside, "entry %u of %u of %s", i + 1, count, row.name);
        // The link file is named after it; in the program group it may sit in a folder of its own.
        NameFault name = linkNameFault(node->shortcut.name, sizeof node->shortcut.name, isGroupSection(row));
        char text[PathWidth];
        if (name != NameSafe)
            return fail(fault, nameFaultTexts[name], "entry %u of %u of %s, name %s", i + 1, count, row.name,
                        shownName(node->shortcut.name, text));
    }
    return true;
}

}  // namespace

const char* const nameFaultTexts[] = {
    "a safe name",
    "no terminating NUL within its field",
    "an empty name or component (a leading, trailing or doubled backslash)",
    "a component that is \".\" or \"..\"",
    "a component ending in a dot or a blank",
    "a character below 32 or one of \\ / : < > \" | ? *",
    "a device name (CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM1-9, LPT1-9 or a port with a superscript digit, "
    "with or without an extension)",
};
static_assert(sizeof nameFaultTexts / sizeof nameFaultTexts[0] == NameFaultCount, "one text per name fault");

// A name as a message shows it: in quotes, characters below 32 as \xNN.
const char* shownName(const char* name, char (&text)[PathWidth])
{
    size_t length = 0;
    text[length++] = '"';
    for (; *name && length + 6 < sizeof text; ++name) {
        unsigned char c = static_cast<unsigned char>(*name);
        if (c < 32)
            length += static_cast<size_t>(snprintf(text + length, sizeof text - length, "\\x%02X", c));
        else
            text[length++] = static_cast<char>(c);
    }
    text[length++] = '"';
    text[length] = '\0';
    return text;
}

NameFault nameComponentFault(const char* part, size_t length)
{
    return componentFault(part, length);
}

NameFault fileNameFault(const char* name, size_t width)
{
    if (!textTerminated(name, width))
        return NameUnterminated;
    return componentFault(name, strlen(name));
}

NameFault relativePathFault(const char* name, size_t width)
{
    if (!textTerminated(name, width))
        return NameUnterminated;
    const char* part = name;
    for (;;) {
        const char* end = strchr(part, '\\');
        size_t length = end ? static_cast<size_t>(end - part) : strlen(part);
        NameFault fault = componentFault(part, length);
        if (fault != NameSafe || !end)
            return fault;
        part = end + 1;
    }
}

NameFault linkNameFault(const char* name, size_t width, bool nested)
{
    if (!textTerminated(name, width))
        return NameUnterminated;
    const char* part = name;
    for (const char* end; nested && (end = strchr(part, '\\')) != nullptr; part = end + 1) {
        NameFault fault = componentFault(part, static_cast<size_t>(end - part));
        if (fault != NameSafe)
            return fault;
    }
    size_t length = strlen(part);
    if (length == 0)
        return NameEmptyPart;
    // A shortcut's name field is far shorter; a text that would not fit a
    // path with its extension names no link file either.
    char file[PathWidth];
    if (length + sizeof LinkExtension > sizeof file)
        return NameUnterminated;
    memcpy(file, part, length);
    memcpy(file + length, LinkExtension, sizeof LinkExtension);
    return componentFault(file, strlen(file));
}

NameFault embeddedNameFault(const char* text, size_t width)
{
    if (!textTerminated(text, width))
        return NameUnterminated;
    for (const char* p = text; *p; ++p) {
        unsigned char c = static_cast<unsigned char>(*p);
        if (c < 32 || strchr(NameForbidden, c))
            return NameForbiddenCharacter;
    }
    return NameSafe;
}

bool isSafeFileName(const char* name, size_t width)
{
    return fileNameFault(name, width) == NameSafe;
}

bool isSafeRelativePath(const char* name, size_t width)
{
    return relativePathFault(name, width) == NameSafe;
}

bool readPackageLists(FILE* package, uint32_t stubSize, const char* uninstallShortcutFormat, SetupData& data,
                      PackageFault* fault)
{
    uint32_t headerBytes = 0;
    for (const HeaderField& field : headerFields)
        headerBytes += static_cast<uint32_t>(readField(package, field.field(data), field.width));
    uint32_t requiredSpace = 0;
    headerBytes += static_cast<uint32_t>(readWord(package, requiredSpace));
    data.requiredSpace = static_cast<int32_t>(requiredSpace);
    if (headerBytes != PackageHeaderSize)
        return fail(fault, EndsInside, "the header");

    uint64_t areaOffset = uint64_t(stubSize) + PackageHeaderSize;
    for (const ShortcutSection& row : shortcutSections) {
        uint32_t bytes = 0;
        if (!readShortcutList(package, row, data, bytes, fault))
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
        return fail(fault, "it is a signed 32-bit offset", "fileAreaOffset %llu",
                    static_cast<unsigned long long>(areaOffset));
    data.fileAreaOffset = static_cast<int32_t>(areaOffset);
    return identitySafe(data, fault);
}

void putFault(PackageFault* fault, const char* rule, const char* where, va_list arguments)
{
    if (!fault)
        return;
    vsnprintf(fault->where, sizeof fault->where, where, arguments);
    fault->rule = rule;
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

bool readPackedFileHeader(FILE* package, char (&relativeName)[PackedFileNameSize], uint32_t& compressedSize,
                          NameFault* nameFault)
{
    // The raw field is checked: a name without its NUL is not cut into another name first.
    size_t got = fread(relativeName, 1, sizeof relativeName, package);
    if (got < sizeof relativeName)
        memset(relativeName + got, 0, sizeof relativeName - got);
    if (nameFault)
        *nameFault = relativePathFault(relativeName, sizeof relativeName);
    relativeName[sizeof relativeName - 1] = '\0';
    return got == sizeof relativeName && readWord(package, compressedSize) == 4;
}

bool walkFileArea(FILE* package, uint64_t& areaEnd, PackageFault* fault, PackedFileVisitor visit, void* context)
{
    uint64_t areaStart = tellPosition(package);
    if (!seekTo(package, 0, SEEK_END))
        return fail(fault, "it cannot be read", "the file area");
    uint64_t fileEnd = tellPosition(package);
    uint32_t fileCount = 0;
    if (!seekTo(package, areaStart) || !readFileCount(package, fileCount))
        return fail(fault, EndsInside, "the file count");
    // Each stream is skipped by an absolute seek: a relative one asks the
    // system for the position first.
    PackedFileEntry entry;
    uint64_t entryStart = areaStart + 4;
    for (uint32_t i = 0; i < fileCount; ++i) {
        NameFault name = NameSafe;
        if (!readPackedFileHeader(package, entry.relativeName, entry.compressedSize, &name))
            return fail(fault, EndsInside, "the header of packed file %u of %u", i + 1, fileCount);
        entry.streamOffset = entryStart + PackedFileHeaderSize;
        entryStart = entry.streamOffset + uint64_t(entry.compressedSize);
        const char* rule = nullptr;
        if (name != NameSafe)
            rule = nameFaultTexts[name];
        else if (entry.compressedSize > INT32_MAX)
            rule = "a stored size below 2 GiB";
        else if (entryStart > fileEnd)
            rule = EndsInside;
        else if (visit && !visit(entry, context))
            return false;
        else if (!seekTo(package, entryStart))
            rule = "its stream cannot be skipped";
        if (rule) {
            char text[PathWidth];
            return fail(fault, rule, "packed file %u of %u, %s", i + 1, fileCount,
                        shownName(entry.relativeName, text));
        }
    }
    areaEnd = entryStart;
    return true;
}

bool checkFileArea(FILE* package, PackageFault* fault)
{
    uint64_t areaEnd = 0;
    return walkFileArea(package, areaEnd, fault);
}

bool readPackageRegistrations(FILE* package, SetupData& data, PackageFault* fault, bool* found)
{
    const char* rule = nullptr;
    char where[sizeof fault->where] = "";
    ExtensionRead read = readRegistrations(package, data.registrations, where, &rule);
    if (found)
        *found = read == ExtensionFound;
    if (read == ExtensionDamaged)
        return fail(fault, rule, "%s", where);
    if (read == ExtensionAbsent && !addBuiltInRegistrations(data.registrations))
        return fail(fault, "out of memory", "the built-in registrations");
    return true;
}
