// Reads the INI-style manifest into the package model and refuses anything
// that would not fit the package's fixed-width fields.
#include "manifest.h"
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include "common.h"
#include "format/package_format.h"
#include "format/registrations.h"
#include "tool_output.h"

namespace fs = std::filesystem;

namespace {

// Typical installation folder, for the long-path warning only.
const char TypicalProgramFiles[] = "C:\\Program Files\\";
// The characters a path component may not hold besides the separators \ and /.
const char ComponentForbidden[] = ":*?\"<>|";
const char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t ByteOrderMarkLength = sizeof Utf8ByteOrderMark - 1;
// One line slot per header text field, and the last for RequiredSpace.
constexpr int RequiredSpaceSlot = HeaderTextFieldCount;
constexpr int ProductKeyCount = HeaderTextFieldCount + 1;

// Lines are counted from 1; 0 says "not given". A refused line is reported
// and skipped, so that one run names every error of the manifest.
struct Parser {
    const char* manifestPath;
    fs::path baseDir;
    int line;
    Manifest& manifest;
    std::vector<int> registrationLines;  // the line of each entry of data.registrations
    int keyLines[ProductKeyCount];       // where each [Product] key was given
    std::vector<int> shortcutLines[ShortcutSectionCount];  // the line of each shortcut, per set
    int productLine;     // the first [Product] header
    int filesLine;       // the first [Files] header
    int groupNameLine;   // the program group's Name
    bool filesRefused;   // a [Files] line was refused: the packed files are not all known
};

bool sameText(const std::string& a, const char* b)
{
    size_t n = strlen(b);
    if (a.size() != n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (tolower(static_cast<unsigned char>(a[i])) != tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string lowerAscii(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

std::string trim(const std::string& text)
{
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return std::string();
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

bool hasControl(const std::string& text)
{
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f)
            return true;
    return false;
}

// Copies value into a field of width bytes, refusing what would not fit.
bool setText(const Parser& p, const char* what, char* field, int width, const std::string& value)
{
    if (value.size() > size_t(width - 1))
        return refuseAt(p.manifestPath, p.line, "%s is %zu characters long; the field holds at most %d",
                        what, value.size(), width - 1);
    if (hasControl(value))
        return refuseAt(p.manifestPath, p.line, "%s contains a control character", what);
    memset(field, 0, width);
    memcpy(field, value.data(), value.size());
    return true;
}

// A path below the installation folder: no root, no drive, no "..", stored
// with backslashes and without empty or "." components.
bool normalizeRelative(const std::string& text, std::string& out, std::string& why)
{
    out.clear();
    if (text.empty()) {
        why = "is empty";
        return false;
    }
    if (text[0] == '\\' || text[0] == '/') {
        why = "is absolute";
        return false;
    }
    if (text.size() >= 2 && text[1] == ':') {
        why = "names a drive";
        return false;
    }
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find_first_of("\\/", start);
        if (end == std::string::npos)
            end = text.size();
        std::string part = text.substr(start, end - start);
        start = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            why = "has a \"..\" component";
            return false;
        }
        if (part.find_first_of(ComponentForbidden) != std::string::npos || hasControl(part)) {
            why = "holds a character not allowed in a file name";
            return false;
        }
        if (!out.empty())
            out += '\\';
        out += part;
    }
    if (out.empty()) {
        why = "names the installation folder itself";
        return false;
    }
    return true;
}

bool setRelative(const Parser& p, const char* what, char* field, int width, const std::string& value)
{
    std::string name, why;
    if (!normalizeRelative(value, name, why))
        return refuseAt(p.manifestPath, p.line, "%s \"%s\" %s", what, value.c_str(), why.c_str());
    return setText(p, what, field, width, name);
}

const char NameRule[] = "not empty, no character below 32 nor \\ / : * ? \" < > |, no \".\" or \"..\", "
                        "no trailing dot or blank, no device name such as CON, NUL or COM1";

// A shortcut's name, which names its link file; in the program group it may
// lead through folders of its own ("Tools\Editor").
bool setLinkName(const Parser& p, char* field, const std::string& value, bool nested)
{
    const char what[] = "shortcut name";
    if (value.empty())
        return refuseAt(p.manifestPath, p.line, "%s is empty", what);
    if (!setText(p, what, field, ShortcutTextWidth, value))
        return false;
    NameFault fault = linkNameFault(field, ShortcutTextWidth, nested);
    if (fault != NameSafe)
        return refuseAt(p.manifestPath, p.line, "%s \"%s\" does not name a usable link file%s: %s", what,
                        value.c_str(), nested ? " (folders of the group separated by \\)" : "",
                        nameFaultTexts[fault]);
    return true;
}

// Folders nested with backslashes: the installation folder's name below the
// program files folder ("Acme\Paint") and the program group, which may be
// empty (its shortcuts then go into the Programs folder itself).
bool setFolderPath(const Parser& p, const char* what, char* field, const std::string& value, bool mayBeEmpty)
{
    if (value.empty() && !mayBeEmpty)
        return refuseAt(p.manifestPath, p.line, "%s is empty", what);
    if (!setText(p, what, field, NameWidth, value))
        return false;
    if (!value.empty() && !isSafeRelativePath(field, NameWidth))
        return refuseAt(p.manifestPath, p.line,
                        "%s \"%s\" is not a usable folder path (names separated by \\, each %s)",
                        what, value.c_str(), NameRule);
    return true;
}

bool parseProduct(Parser& p, const std::string& key, const std::string& value, bool& autoSpace)
{
    SetupData& data = p.manifest.data;
    for (int i = 0; i < HeaderTextFieldCount; ++i) {
        const HeaderField& f = headerFields[i];
        if (!sameText(key, f.key))
            continue;
        if (p.keyLines[i])
            return refuseAt(p.manifestPath, p.line, "%s is given twice (first at line %d)", f.key, p.keyLines[i]);
        p.keyLines[i] = p.line;
        if (f.required && value.empty())
            return refuseAt(p.manifestPath, p.line, "%s is empty", f.key);
        char* field = f.field(data);
        switch (f.kind) {
        case HeaderPackedFile:
            return setRelative(p, f.key, field, f.width, value);
        case HeaderFolderName:
            return setFolderPath(p, f.key, field, value, false);
        case HeaderProductName:
            // The product key is "Software\<name>": a backslash would move it.
            if (value.find('\\') != std::string::npos)
                return refuseAt(p.manifestPath, p.line, "%s \"%s\" holds a backslash", f.key, value.c_str());
            break;
        case HeaderText:
        case HeaderFieldKindCount:
            break;
        }
        return setText(p, f.key, field, f.width, value);
    }
    if (sameText(key, "Compression")) {
        if (p.manifest.compressionLine)
            return refuseAt(p.manifestPath, p.line, "Compression is given twice (first at line %d)",
                            p.manifest.compressionLine);
        p.manifest.compressionLine = p.line;
        if (sameText(value, "zlib"))
            p.manifest.solid = false;
        else if (sameText(value, "lzma"))
            p.manifest.solid = true;
        else
            return refuseAt(p.manifestPath, p.line, "Compression \"%s\" is neither \"lzma\" nor \"zlib\"",
                            value.c_str());
        if (p.manifest.solid && !PackerHasLzma)
            return refuseAt(p.manifestPath, p.line,
                            "Compression=lzma needs a packer built with liblzma (the Linux one); this one packs zlib");
        return true;
    }
    if (!sameText(key, "RequiredSpace"))
        return refuseAt(p.manifestPath, p.line, "unknown key \"%s\" in [Product]", key.c_str());
    if (p.keyLines[RequiredSpaceSlot])
        return refuseAt(p.manifestPath, p.line, "RequiredSpace is given twice (first at line %d)",
                        p.keyLines[RequiredSpaceSlot]);
    p.keyLines[RequiredSpaceSlot] = p.line;
    if (sameText(value, "auto")) {
        autoSpace = true;
        return true;
    }
    autoSpace = false;
    char* end = nullptr;
    long long bytes = value.empty() ? -1 : strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || bytes < 0 || bytes > INT32_MAX)
        return refuseAt(p.manifestPath, p.line,
                        "RequiredSpace \"%s\" is neither \"auto\" nor a byte count from 0 to %d",
                        value.c_str(), INT32_MAX);
    data.requiredSpace = int32_t(bytes);
    return true;
}

bool parseShortcut(Parser& p, int set, const std::string& value)
{
    size_t bar = value.find('|');
    if (bar == std::string::npos)
        return refuseAt(p.manifestPath, p.line, "shortcut \"%s\" is not \"Display Name|target\"",
                      value.c_str());
    ShortcutSpec shortcut = {};
    if (!setLinkName(p, shortcut.name, trim(value.substr(0, bar)), isGroupSection(shortcutSections[set])))
        return false;
    if (!setRelative(p, "shortcut target", shortcut.target, ShortcutTextWidth, trim(value.substr(bar + 1))))
        return false;
    ShortcutNode* node = appendNode(p.manifest.data.*shortcutSections[set].list);
    if (!node)
        return refuse("out of memory");
    node->shortcut = shortcut;
    p.shortcutLines[set].push_back(p.line);
    return true;
}

// The fields of a value split at separator, each without its blanks.
std::vector<std::string> splitFields(const std::string& value, char separator)
{
    std::vector<std::string> fields;
    size_t start = 0;
    for (size_t at; (at = value.find(separator, start)) != std::string::npos; start = at + 1)
        fields.push_back(trim(value.substr(start, at - start)));
    fields.push_back(trim(value.substr(start)));
    return fields;
}

// Refused here by the rule the stub would refuse it by, or kept in line order.
bool addRegistration(Parser& p, const Registration& entry, const char* name)
{
    const char* what = entry.kind == FileTypeKind ? "file type" : "component";
    if (const char* fault = registrationFault(entry))
        return refuseAt(p.manifestPath, p.line, "%s \"%s\" is refused: %s", what, name, fault);
    RegistrationNode* node = appendNode(p.manifest.data.registrations);
    if (!node)
        return refuse("out of memory");
    node->entry = entry;
    p.registrationLines.push_back(p.line);
    return true;
}

const char* const placementWords[] = {"here", "copy", "move"};

// A placement or the flag: taken for an entry point's name, it would be a typo.
bool isOptionWord(const std::string& word)
{
    for (const char* placement : placementWords)
        if (sameText(word, placement))
            return true;
    return sameText(word, "com");
}

// module = kind[, placement][, com]
bool parseComponent(Parser& p, const std::string& key, const std::string& value)
{
    Registration entry = {};
    if (!setRelative(p, "component module", entry.module, RelativeNameWidth, key))
        return false;
    std::vector<std::string> words = splitFields(value, ',');
    if (words[0].empty() || isOptionWord(words[0]))
        return refuseAt(p.manifestPath, p.line,
                        "component \"%s\" names no kind (SampleGrabber, DllRegisterServer or an entry point)",
                        entry.module);
    if (sameText(words[0], "SampleGrabber")) {
        entry.kind = SampleGrabberKind;
        entry.placement = ModuleMoved;
    } else if (sameText(words[0], "DllRegisterServer")) {
        entry.kind = ServerKind;
    } else {
        entry.kind = EntryPointKind;
        if (!setText(p, "entry point", entry.entryPoint, EntryPointWidth, words[0]))
            return false;
    }
    size_t next = 1;
    for (uint32_t placement = ModuleInPlace; next < words.size() && placement <= ModuleMoved; ++placement)
        if (sameText(words[next], placementWords[placement])) {
            entry.placement = placement;
            ++next;
            break;
        }
    if (next < words.size() && sameText(words[next], "com")) {
        entry.withCom = 1;
        ++next;
    }
    if (next < words.size())
        return refuseAt(p.manifestPath, p.line,
                        "component \"%s\": \"%s\" is neither a placement (here, copy or move) nor com; "
                        "write KIND[, PLACEMENT][, com]",
                        entry.module, words[next].c_str());
    return addRegistration(p, entry, entry.module);
}

// icon[,index]: an index only where the text after the last comma is a number,
// so that a comma may stand in the icon's name.
bool parseIcon(const Parser& p, Registration& entry, std::string icon)
{
    size_t comma = icon.rfind(',');
    if (comma != std::string::npos) {
        std::string index = trim(icon.substr(comma + 1));
        char* end = nullptr;
        long long number = index.empty() ? 0 : strtoll(index.c_str(), &end, 10);
        if (!index.empty() && *end == '\0' && number >= INT32_MIN && number <= INT32_MAX) {
            entry.iconIndex = int32_t(number);
            icon = trim(icon.substr(0, comma));
        }
    }
    // No icon: the program's own.
    return icon.empty() || setRelative(p, "icon", entry.icon, RelativeNameWidth, icon);
}

// .extension = ProgID | program [| description [| icon[,index]]]
bool parseFileType(Parser& p, const std::string& key, const std::string& value)
{
    Registration entry = {};
    entry.kind = FileTypeKind;
    std::vector<std::string> fields = splitFields(value, '|');
    if (fields.size() < 2 || fields.size() > 4)
        return refuseAt(p.manifestPath, p.line,
                        "file type \"%s\" is not \".ext = ProgID | program [| description [| icon[,index]]]\"",
                        key.c_str());
    if (!setText(p, "extension", entry.extension, NameWidth, key) ||
        !setText(p, "ProgID", entry.progId, NameWidth, fields[0]) ||
        !setRelative(p, "program", entry.program, RelativeNameWidth, fields[1]) ||
        (fields.size() > 2 && !setText(p, "description", entry.description, DescriptionWidth, fields[2])) ||
        (fields.size() > 3 && !parseIcon(p, entry, fields[3])))
        return false;
    // The uninstall removes an extension's key: two entries would share it.
    const RegistrationNode* node = p.manifest.data.registrations.head;
    for (size_t i = 0; node; node = node->next, ++i)
        if (node->entry.kind == FileTypeKind && lowerAscii(node->entry.extension) == lowerAscii(key))
            return refuseAt(p.manifestPath, p.line, "file type \"%s\" is declared twice (first at line %d)",
                          key.c_str(), p.registrationLines[i]);
    return addRegistration(p, entry, entry.extension);
}

// Every regular file below folder, depth first, each folder's entries sorted by name.
bool walkFolder(const Parser& p, const fs::path& folder, const std::string& dest)
{
    p.manifest.folders.push_back(folder.string());
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    if (error)
        return refuseAt(p.manifestPath, p.line, "cannot list folder %s: %s", folder.string().c_str(),
                      error.message().c_str());
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    for (const fs::path& entry : entries) {
        std::string leaf = entry.filename().string();
        std::string name = dest.empty() ? leaf : dest + '\\' + leaf;
        if (fs::is_directory(entry, error)) {
            if (!walkFolder(p, entry, name))
                return false;
        } else if (fs::is_regular_file(entry, error)) {
            uint64_t size = fs::file_size(entry, error);
            if (error)
                return refuseAt(p.manifestPath, p.line, "cannot read %s: %s", entry.string().c_str(),
                                error.message().c_str());
            p.manifest.files.push_back(PackSource{entry.string(), name, size, p.line});
        } else {
            warnAt(p.manifestPath, p.line, "skipping %s: neither a file nor a folder", entry.string().c_str());
        }
    }
    return true;
}

bool parseFile(Parser& p, const std::string& key, const std::string& value)
{
    std::string source = key;
    bool contents = false;
    if (source.size() >= 2 && source.back() == '*' && (source[source.size() - 2] == '\\' || source[source.size() - 2] == '/')) {
        source.resize(source.size() - 2);
        contents = true;
    }
#ifndef _WIN32
    std::replace(source.begin(), source.end(), '\\', '/');
#endif
    fs::path path = fs::path(source).is_absolute() ? fs::path(source) : p.baseDir / source;
    std::error_code error;
    fs::file_status status = fs::status(path, error);
    // A source that is there but cannot be looked at is no missing source.
    if (error && status.type() != fs::file_type::not_found)
        return refuseAt(p.manifestPath, p.line, "cannot read source %s: %s", path.string().c_str(),
                        error.message().c_str());
    if (!fs::exists(status))
        return refuseAt(p.manifestPath, p.line, "source %s does not exist", path.string().c_str());

    std::string dest, why;
    bool destIsFolder = value.empty() || value.back() == '\\' || value.back() == '/';
    if (!value.empty() && !normalizeRelative(value, dest, why))
        return refuseAt(p.manifestPath, p.line, "destination \"%s\" %s", value.c_str(), why.c_str());

    if (fs::is_directory(status))
        return walkFolder(p, path, dest);
    if (contents)
        return refuseAt(p.manifestPath, p.line, "source %s is not a folder", path.string().c_str());
    if (!fs::is_regular_file(status))
        return refuseAt(p.manifestPath, p.line, "source %s is not a file", path.string().c_str());
    if (destIsFolder)
        dest = dest.empty() ? path.filename().string() : dest + '\\' + path.filename().string();
    uint64_t size = fs::file_size(path, error);
    if (error)
        return refuseAt(p.manifestPath, p.line, "cannot read %s: %s", path.string().c_str(), error.message().c_str());
    p.manifest.files.push_back(PackSource{path.string(), dest, size, p.line});
    return true;
}

// A [Branding] file: read, and checked for its kind and size, at its line.
bool parseBranding(Parser& p, const std::string& key, const std::string& value)
{
    for (int k = 0; k < BrandingKeyCount; ++k) {
        if (!sameText(key, brandingKeys[k].key))
            continue;
        std::string& file = p.manifest.branding.files[k];
        if (!file.empty())
            return refuseAt(p.manifestPath, p.line, "[Branding] %s is given twice", brandingKeys[k].key);
        std::string source = value;
#ifndef _WIN32
        std::replace(source.begin(), source.end(), '\\', '/');
#endif
        fs::path path = fs::path(source).is_absolute() ? fs::path(source) : p.baseDir / source;
        std::error_code error;
        if (value.empty() || !fs::is_regular_file(path, error))
            return refuseAt(p.manifestPath, p.line, "[Branding] %s: %s is not a file", brandingKeys[k].key,
                            path.string().c_str());
        file = path.string();
        reportAt(p.manifestPath, p.line);
        bool usable = readBrandingFile(k, file, p.manifest.branding.contents[k]);
        reportAt(nullptr, 0);
        return usable;
    }
    return refuseAt(p.manifestPath, p.line, "unknown key \"%s\" in [Branding]", key.c_str());
}

bool readWholeFile(const char* path, std::string& text)
{
    std::vector<unsigned char> bytes;
    bool opened = false;
    if (!readFileBytes(path, bytes, &opened))
        return refuse(opened ? "cannot read manifest %s: %s" : "cannot open manifest %s: %s", path,
                      systemReason().c_str());
    text.assign(bytes.begin(), bytes.end());
    return true;
}

bool isPacked(const Manifest& manifest, const std::string& lowerName)
{
    for (const PackSource& file : manifest.files)
        if (lowerAscii(file.relativeName) == lowerName)
            return true;
    return false;
}

// A name the install reaches below the installation folder must be packed,
// or the setup ships a dead shortcut, registry value or registration. owner,
// when given, says whose name it is.
bool checkPacked(const Parser& p, int line, const std::string& owner, const char* what, const char* name)
{
    if (!name[0] || isPacked(p.manifest, lowerAscii(name)))
        return true;
    if (owner.empty())
        return refuseAt(p.manifestPath, line, "%s \"%s\" is not among the packed files", what, name);
    return refuseAt(p.manifestPath, line, "%s: the %s \"%s\" is not among the packed files", owner.c_str(), what,
                    name);
}

// The uninstaller is not packed: the install writes it.
bool isUninstaller(const char* name)
{
    return lowerAscii(name) == lowerAscii(UninstallerFileName);
}

// What the install registers runs from the installation folder: every
// module, program and icon must be a packed file.
void checkRegistrations(const Parser& p)
{
    const RegistrationNode* node = p.manifest.data.registrations.head;
    for (size_t i = 0; node; node = node->next, ++i) {
        const Registration& entry = node->entry;
        bool fileType = entry.kind == FileTypeKind;
        std::string owner = std::string(fileType ? "file type \"" : "component \"") +
                            (fileType ? entry.extension : entry.module) + "\"";
        checkPacked(p, p.registrationLines[i], owner, fileType ? "program" : "module",
                    fileType ? entry.program : entry.module);
        // A component's icon is empty.
        checkPacked(p, p.registrationLines[i], owner, "icon", entry.icon);
    }
}

// The header's file names and every shortcut's target.
void checkReferences(const Parser& p)
{
    const SetupData& data = p.manifest.data;
    for (int i = 0; i < HeaderTextFieldCount; ++i) {
        const HeaderField& f = headerFields[i];
        if (f.kind == HeaderPackedFile && !isUninstaller(f.field(data)))
            checkPacked(p, p.keyLines[i], std::string(), f.key, f.field(data));
    }
    for (int set = 0; set < ShortcutSectionCount; ++set) {
        size_t i = 0;
        for (const ShortcutNode* node = (data.*shortcutSections[set].list).head; node; node = node->next, ++i)
            if (!isUninstaller(node->shortcut.target))
                checkPacked(p, p.shortcutLines[set][i], "shortcut \"" + std::string(node->shortcut.name) + "\"",
                            "target", node->shortcut.target);
    }
    checkRegistrations(p);
}

// A set's links are files named after their shortcuts: a second shortcut of
// the same name would overwrite the first.
void checkShortcutNames(const Parser& p)
{
    for (int set = 0; set < ShortcutSectionCount; ++set) {
        std::vector<std::string> names;
        for (const ShortcutNode* node = (p.manifest.data.*shortcutSections[set].list).head; node; node = node->next) {
            std::string name = lowerAscii(node->shortcut.name);
            auto first = std::find(names.begin(), names.end(), name);
            if (first != names.end())
                refuseAt(p.manifestPath, p.shortcutLines[set][names.size()],
                         "shortcut \"%s\" is in [%s] twice (first at line %d): one link would replace the other",
                         node->shortcut.name, shortcutSections[set].section,
                         p.shortcutLines[set][size_t(first - names.begin())]);
            names.push_back(name);
        }
    }
}

bool isGuidText(const char* text)
{
    static const char pattern[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
    if (strlen(text) != sizeof pattern - 1)
        return false;
    for (size_t i = 0; pattern[i]; ++i)
        if (pattern[i] == 'X' ? !isxdigit(static_cast<unsigned char>(text[i])) : text[i] != pattern[i])
            return false;
    return true;
}

void checkFiles(const Parser& p)
{
    const Manifest& manifest = p.manifest;
    const char* path = p.manifestPath;
    std::vector<std::string> lower;
    for (const PackSource& file : manifest.files)
        lower.push_back(lowerAscii(file.relativeName));
    std::vector<size_t> order(lower.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lower[a] < lower[b]; });
    for (size_t i = 1; i < order.size(); ++i)
        if (lower[order[i]] == lower[order[i - 1]]) {
            const PackSource& first = manifest.files[order[i - 1]];
            const PackSource& second = manifest.files[order[i]];
            refuseAt(path, second.line, "%s would be installed as %s, as %s from line %d is", second.sourcePath.c_str(),
                     second.relativeName.c_str(), first.sourcePath.c_str(), first.line);
        }

    size_t folderPrefix = strlen(TypicalProgramFiles) + strlen(manifest.data.folderName) + 1;
    for (const PackSource& file : manifest.files) {
        if (file.relativeName.size() > size_t(RelativeNameWidth - 1)) {
            refuseAt(path, file.line,
                     "%s would be installed as \"%s\", %zu characters long; a packed name holds at most %d",
                     file.sourcePath.c_str(), file.relativeName.c_str(), file.relativeName.size(),
                     RelativeNameWidth - 1);
            continue;
        }
        if (hasControl(file.relativeName)) {
            refuseAt(path, file.line, "%s has a control character in its name", file.sourcePath.c_str());
            continue;
        }
        if (!isSafeRelativePath(file.relativeName.c_str(), file.relativeName.size() + 1)) {
            refuseAt(path, file.line, "%s would be installed as \"%s\", which the installer refuses (each name %s)",
                     file.sourcePath.c_str(), file.relativeName.c_str(), NameRule);
            continue;
        }
        for (unsigned char c : file.relativeName)
            if (c >= 0x80) {
                warnAt(path, file.line,
                       "%s: the name %s is stored as these bytes; the installer reads it in its ANSI code page",
                       file.sourcePath.c_str(), file.relativeName.c_str());
                break;
            }
        // Cannot happen with the widths above and this folder; kept for a longer typical folder.
        if (folderPrefix + file.relativeName.size() > size_t(PathWidth - 1))
            warnAt(path, file.line, "%s%s\\%s is %zu characters long, more than %d", TypicalProgramFiles,
                   manifest.data.folderName, file.relativeName.c_str(), folderPrefix + file.relativeName.size(),
                   PathWidth - 1);
    }
}

// Where the [Product] key of this header field was given, or 0.
int keyLine(const Parser& p, const char* field)
{
    for (int i = 0; i < HeaderTextFieldCount; ++i)
        if (headerFields[i].field(p.manifest.data) == field)
            return p.keyLines[i];
    return 0;
}

// What can only be told once the whole manifest is read.
void checkManifest(Parser& p, bool autoSpace)
{
    const char* path = p.manifestPath;
    Manifest& manifest = p.manifest;
    SetupData& data = manifest.data;
    for (int i = 0; i < HeaderTextFieldCount; ++i)
        if (headerFields[i].required && !p.keyLines[i])
            refuseAt(path, p.productLine, "[Product] %s is missing", headerFields[i].key);
    const std::vector<int>& groupLines = p.shortcutLines[0];
    static_assert(isGroupSection(shortcutSections[0]), "the program group's set comes first");
    if (data.groupShortcuts.head && !p.groupNameLine)
        refuseAt(path, groupLines[0], "[ProgramGroup] has shortcuts but no Name");
    // The uninstaller's shortcut in the program group is named after the product.
    NameFault productFault = embeddedNameFault(data.productName, sizeof data.productName);
    if (data.groupShortcuts.head && productFault != NameSafe)
        refuseAt(path, keyLine(p, data.productName),
                 "ProductName \"%s\" names the uninstaller's shortcut and cannot stand in a file name: %s",
                 data.productName, nameFaultTexts[productFault]);
    if (!data.groupShortcuts.head && p.groupNameLine)
        warnAt(path, p.groupNameLine, "[ProgramGroup] Name without shortcuts: no program group is made");
    if (countNodes(data.registrations) > RegistrationCountMax)
        refuseAt(path, p.registrationLines[RegistrationCountMax], "more than %u components and file types",
                 RegistrationCountMax);

    checkFiles(p);
    checkShortcutNames(p);
    // A refused [Files] line leaves files unknown: what names them is checked once it is fixed.
    if (!p.filesRefused && manifest.files.empty())
        refuseAt(path, p.filesLine, "%s", p.filesLine ? "[Files] brings no files: the setup would install nothing"
                                                      : "no [Files] section: the setup would install nothing");
    else if (!p.filesRefused)
        checkReferences(p);

    if (autoSpace) {
        uint64_t total = 0;
        for (const PackSource& file : manifest.files)
            total += file.size;
        if (total > uint64_t(INT32_MAX))
            refuseAt(path, p.keyLines[RequiredSpaceSlot], "the files take %llu bytes, more than RequiredSpace can hold",
                     static_cast<unsigned long long>(total));
        else
            data.requiredSpace = int32_t(total);
    }
    if (data.productId[0] && !isGuidText(data.productId))
        warnAt(path, keyLine(p, data.productId), "ProductId \"%s\" is not a GUID in braces", data.productId);
}

}  // namespace

bool loadManifest(const char* path, Manifest& manifest)
{
    unsigned errorsBefore = errorCount();
    std::string text;
    if (!readWholeFile(path, text))
        return false;
    holdReports();
    if (text.compare(0, ByteOrderMarkLength, Utf8ByteOrderMark) == 0)
        text.erase(0, ByteOrderMarkLength);

    Parser p{path, fs::path(path).parent_path(), 0, manifest, {}, {}, {}, 0, 0, 0, false};
    SetupData& data = manifest.data;
    // Skipped: the lines of a section that could not be read, already reported.
    enum Section { None, Skipped, Product, Shortcuts, Files, Components, FileTypes, BrandingSection } section = None;
    int shortcutSet = 0;
    bool autoSpace = true;

    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++p.line;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        line = trim(line);
        if (line.empty() || line[0] == ';' || line[0] == '#')
            continue;

        if (line[0] == '[') {
            section = Skipped;
            if (line.back() != ']') {
                refuseAt(path, p.line, "section header without \"]\"");
                continue;
            }
            std::string name = trim(line.substr(1, line.size() - 2));
            if (sameText(name, "Product"))
                section = Product;
            else if (sameText(name, "Files"))
                section = Files;
            else if (sameText(name, "Components"))
                section = Components;
            else if (sameText(name, "FileTypes"))
                section = FileTypes;
            else if (sameText(name, "Branding"))
                section = BrandingSection;
            for (int set = 0; set < ShortcutSectionCount; ++set)
                if (sameText(name, shortcutSections[set].section)) {
                    section = Shortcuts;
                    shortcutSet = set;
                }
            if (section == Skipped)
                refuseAt(path, p.line, "unknown section [%s]", name.c_str());
            if (section == Product && !p.productLine)
                p.productLine = p.line;
            if (section == Files && !p.filesLine)
                p.filesLine = p.line;
            continue;
        }

        size_t equals = line.find('=');
        if (equals == std::string::npos) {
            if (section != Skipped)
                refuseAt(path, p.line, "line is neither a section nor key=value");
            continue;
        }
        std::string key = trim(line.substr(0, equals));
        std::string value = trim(line.substr(equals + 1));
        // A refused line is reported where it is refused; the next line is read all the same.
        switch (section) {
        case None:
            refuseAt(path, p.line, "key=value outside a section");
            break;
        case Skipped:
            break;
        case Product:
            parseProduct(p, key, value, autoSpace);
            break;
        case Shortcuts:
            if (isGroupSection(shortcutSections[shortcutSet]) && sameText(key, "Name")) {
                if (p.groupNameLine) {
                    refuseAt(path, p.line, "the program group's Name is given twice (first at line %d)",
                             p.groupNameLine);
                    break;
                }
                p.groupNameLine = p.line;
                setFolderPath(p, "program group Name", data.programGroup, value, true);
            } else if (sameText(key, "Shortcut")) {
                parseShortcut(p, shortcutSet, value);
            } else {
                refuseAt(path, p.line, "unknown key \"%s\" in a shortcut section", key.c_str());
            }
            break;
        case Files:
            if (!parseFile(p, key, value))
                p.filesRefused = true;
            break;
        case Components:
            parseComponent(p, key, value);
            break;
        case FileTypes:
            parseFileType(p, key, value);
            break;
        case BrandingSection:
            parseBranding(p, key, value);
            break;
        }
    }
    checkManifest(p, autoSpace);
    releaseReports();

    unsigned errors = errorCount() - errorsBefore;
    if (errors)
        fprintf(stderr, "mksetup: %s: %u error%s, nothing written\n", path, errors, errors == 1 ? "" : "s");
    return errors == 0;
}
