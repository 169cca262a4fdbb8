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

namespace fs = std::filesystem;

namespace {

// Typical installation folder, for the long-path warning only.
const char TypicalProgramFiles[] = "C:\\Program Files\\";
// The characters a path component may not hold besides the separators \ and /.
const char ComponentForbidden[] = ":*?\"<>|";
const char Utf8ByteOrderMark[] = "\xEF\xBB\xBF";
constexpr size_t ByteOrderMarkLength = sizeof Utf8ByteOrderMark - 1;
// One "given already" slot per header text field, and the last for RequiredSpace.
constexpr int RequiredSpaceSlot = HeaderTextFieldCount;
constexpr int ProductKeyCount = HeaderTextFieldCount + 1;

struct Parser {
    const char* manifestPath;
    fs::path baseDir;
    int line;
    Manifest& manifest;
    std::vector<int> registrationLines;  // the line of each entry of data.registrations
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
        return refuse("%s:%d: %s is %zu characters long; the field holds at most %d",
                      p.manifestPath, p.line, what, value.size(), width - 1);
    if (hasControl(value))
        return refuse("%s:%d: %s contains a control character", p.manifestPath, p.line, what);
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
        return refuse("%s:%d: %s \"%s\" %s", p.manifestPath, p.line, what, value.c_str(), why.c_str());
    return setText(p, what, field, width, name);
}

const char NameRule[] = "not empty, no character below 32 nor \\ / : * ? \" < > |, no \".\" or \"..\", "
                        "no trailing dot or blank, no device name such as CON, NUL or COM1";

// A single file or folder name: the installation folder's and link file names.
bool setName(const Parser& p, const char* what, char* field, int width, const std::string& value)
{
    if (value.empty())
        return refuse("%s:%d: %s is empty", p.manifestPath, p.line, what);
    if (!setText(p, what, field, width, value))
        return false;
    if (!isSafeFileName(field, width))
        return refuse("%s:%d: %s \"%s\" is not a usable file name (%s)", p.manifestPath, p.line, what,
                      value.c_str(), NameRule);
    return true;
}

// The program group: such names, nested with backslashes.
bool setGroup(const Parser& p, char* field, const std::string& value)
{
    const char what[] = "program group Name";
    if (value.empty())
        return refuse("%s:%d: %s is empty", p.manifestPath, p.line, what);
    if (!setText(p, what, field, NameWidth, value))
        return false;
    if (!isSafeRelativePath(field, NameWidth))
        return refuse("%s:%d: %s \"%s\" is not a usable folder path (names separated by \\, each %s)",
                      p.manifestPath, p.line, what, value.c_str(), NameRule);
    return true;
}

bool parseProduct(Parser& p, const std::string& key, const std::string& value, bool seen[ProductKeyCount],
                  bool& autoSpace)
{
    SetupData& data = p.manifest.data;
    for (int i = 0; i < HeaderTextFieldCount; ++i) {
        const HeaderField& f = headerFields[i];
        if (!sameText(key, f.key))
            continue;
        if (seen[i])
            return refuse("%s:%d: %s is given twice", p.manifestPath, p.line, f.key);
        seen[i] = true;
        char* field = f.field(data);
        switch (f.kind) {
        case HeaderPackedFile:
            return setRelative(p, f.key, field, f.width, value);
        case HeaderFolderName:
            return setName(p, f.key, field, f.width, value);
        case HeaderProductName:
            // The product key is "Software\<name>": a backslash would move it.
            if (value.find('\\') != std::string::npos)
                return refuse("%s:%d: %s \"%s\" holds a backslash", p.manifestPath, p.line, f.key, value.c_str());
            break;
        case HeaderText:
        case HeaderFieldKindCount:
            break;
        }
        return setText(p, f.key, field, f.width, value);
    }
    if (!sameText(key, "RequiredSpace"))
        return refuse("%s:%d: unknown key \"%s\" in [Product]", p.manifestPath, p.line, key.c_str());
    if (seen[RequiredSpaceSlot])
        return refuse("%s:%d: RequiredSpace is given twice", p.manifestPath, p.line);
    seen[RequiredSpaceSlot] = true;
    if (sameText(value, "auto")) {
        autoSpace = true;
        return true;
    }
    autoSpace = false;
    char* end = nullptr;
    long long bytes = value.empty() ? -1 : strtoll(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || bytes < 0 || bytes > INT32_MAX)
        return refuse("%s:%d: RequiredSpace \"%s\" is neither \"auto\" nor a byte count from 0 to %d",
                      p.manifestPath, p.line, value.c_str(), INT32_MAX);
    data.requiredSpace = int32_t(bytes);
    return true;
}

bool parseShortcut(Parser& p, ShortcutList& list, const std::string& value)
{
    size_t bar = value.find('|');
    if (bar == std::string::npos)
        return refuse("%s:%d: shortcut \"%s\" is not \"Display Name|target\"", p.manifestPath, p.line,
                      value.c_str());
    ShortcutSpec shortcut = {};
    if (!setName(p, "shortcut name", shortcut.name, ShortcutTextWidth, trim(value.substr(0, bar))))
        return false;
    if (!setRelative(p, "shortcut target", shortcut.target, ShortcutTextWidth, trim(value.substr(bar + 1))))
        return false;
    ShortcutNode* node = appendNode(list);
    if (!node)
        return refuse("out of memory");
    node->shortcut = shortcut;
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
        return refuse("%s:%d: %s \"%s\" is refused: %s", p.manifestPath, p.line, what, name, fault);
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
        return refuse("%s:%d: component \"%s\" names no kind (SampleGrabber, DllRegisterServer or an entry point)",
                      p.manifestPath, p.line, entry.module);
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
        return refuse("%s:%d: component \"%s\": \"%s\" is neither a placement (here, copy or move) nor com; "
                      "write KIND[, PLACEMENT][, com]",
                      p.manifestPath, p.line, entry.module, words[next].c_str());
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
        return refuse("%s:%d: file type \"%s\" is not \".ext = ProgID | program [| description [| icon[,index]]]\"",
                      p.manifestPath, p.line, key.c_str());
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
            return refuse("%s:%d: file type \"%s\" is declared twice (first at line %d)", p.manifestPath, p.line,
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
        return refuse("%s:%d: cannot list folder %s: %s", p.manifestPath, p.line, folder.string().c_str(),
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
                return refuse("cannot read %s: %s", entry.string().c_str(), error.message().c_str());
            p.manifest.files.push_back(PackSource{entry.string(), name, size});
        } else {
            warn("skipping %s: neither a file nor a folder", entry.string().c_str());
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
    if (!fs::exists(status))
        return refuse("%s:%d: source %s does not exist", p.manifestPath, p.line, path.string().c_str());

    std::string dest, why;
    bool destIsFolder = value.empty() || value.back() == '\\' || value.back() == '/';
    if (!value.empty() && !normalizeRelative(value, dest, why))
        return refuse("%s:%d: destination \"%s\" %s", p.manifestPath, p.line, value.c_str(), why.c_str());

    if (fs::is_directory(status))
        return walkFolder(p, path, dest);
    if (contents)
        return refuse("%s:%d: source %s is not a folder", p.manifestPath, p.line, path.string().c_str());
    if (!fs::is_regular_file(status))
        return refuse("%s:%d: source %s is not a file", p.manifestPath, p.line, path.string().c_str());
    if (destIsFolder)
        dest = dest.empty() ? path.filename().string() : dest + '\\' + path.filename().string();
    uint64_t size = fs::file_size(path, error);
    if (error)
        return refuse("cannot read %s: %s", path.string().c_str(), error.message().c_str());
    p.manifest.files.push_back(PackSource{path.string(), dest, size});
    return true;
}

// A [Branding] file: checked for its kind and size when the stub is branded.
bool parseBranding(Parser& p, const std::string& key, const std::string& value)
{
    for (int k = 0; k < BrandingKeyCount; ++k) {
        if (!sameText(key, brandingKeys[k].key))
            continue;
        std::string& file = p.manifest.branding.files[k];
        if (!file.empty())
            return refuse("%s:%d: [Branding] %s is given twice", p.manifestPath, p.line, brandingKeys[k].key);
        std::string source = value;
#ifndef _WIN32
        std::replace(source.begin(), source.end(), '\\', '/');
#endif
        fs::path path = fs::path(source).is_absolute() ? fs::path(source) : p.baseDir / source;
        std::error_code error;
        if (value.empty() || !fs::is_regular_file(path, error))
            return refuse("%s:%d: [Branding] %s: %s is not a file", p.manifestPath, p.line, brandingKeys[k].key,
                          path.string().c_str());
        file = path.string();
        return true;
    }
    return refuse("%s:%d: unknown key \"%s\" in [Branding]", p.manifestPath, p.line, key.c_str());
}

bool readWholeFile(const char* path, std::string& text)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return refuse("cannot open manifest %s", path);
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        text.append(buffer, got);
    bool ok = !ferror(file);
    fclose(file);
    if (!ok)
        return refuse("cannot read manifest %s", path);
    return true;
}

bool isPacked(const Manifest& manifest, const std::string& lowerName)
{
    for (const PackSource& file : manifest.files)
        if (lowerAscii(file.relativeName) == lowerName)
            return true;
    return false;
}

// The names the installer reaches by relative path should be in the package.
void warnUnpacked(const Manifest& manifest, const char* what, const char* name)
{
    if (name[0] && !isPacked(manifest, lowerAscii(name)) && lowerAscii(name) != "uninstall.exe")
        warn("%s \"%s\" is not among the packed files", what, name);
}

// What the install registers runs from the installation folder: every
// module, program and icon must be a packed file.
bool checkRegistrations(const char* manifestPath, const Parser& p)
{
    const Manifest& manifest = p.manifest;
    if (countNodes(manifest.data.registrations) > RegistrationCountMax)
        return refuse("%s: more than %u components and file types", manifestPath, RegistrationCountMax);
    const RegistrationNode* node = manifest.data.registrations.head;
    for (size_t i = 0; node; node = node->next, ++i) {
        const Registration& entry = node->entry;
        bool fileType = entry.kind == FileTypeKind;
        // A component's icon is empty.
        const char* const files[][2] = {{fileType ? "program" : "module", fileType ? entry.program : entry.module},
                                        {"icon", entry.icon}};
        for (const auto& file : files)
            if (file[1][0] && !isPacked(manifest, lowerAscii(file[1])))
                return refuse("%s:%d: %s \"%s\": the %s \"%s\" is not among the packed files", manifestPath,
                              p.registrationLines[i], fileType ? "file type" : "component",
                              fileType ? entry.extension : entry.module, file[0], file[1]);
    }
    return true;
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

bool checkFiles(const char* manifestPath, Manifest& manifest)
{
    SetupData& data = manifest.data;
    std::vector<std::string> lower;
    for (const PackSource& file : manifest.files)
        lower.push_back(lowerAscii(file.relativeName));
    std::vector<size_t> order(lower.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return lower[a] < lower[b]; });
    for (size_t i = 1; i < order.size(); ++i)
        if (lower[order[i]] == lower[order[i - 1]])
            return refuse("%s: %s and %s would both be installed as %s", manifestPath,
                          manifest.files[order[i - 1]].sourcePath.c_str(),
                          manifest.files[order[i]].sourcePath.c_str(),
                          manifest.files[order[i]].relativeName.c_str());

    size_t folderPrefix = strlen(TypicalProgramFiles) + strlen(data.folderName) + 1;
    for (const PackSource& file : manifest.files) {
        if (file.relativeName.size() > size_t(RelativeNameWidth - 1))
            return refuse("%s: %s would be installed as \"%s\", %zu characters long; a packed name holds at most %d",
                          manifestPath, file.sourcePath.c_str(), file.relativeName.c_str(),
                          file.relativeName.size(), RelativeNameWidth - 1);
        if (hasControl(file.relativeName))
            return refuse("%s: %s has a control character in its name", manifestPath, file.sourcePath.c_str());
        if (!isSafeRelativePath(file.relativeName.c_str(), file.relativeName.size() + 1))
            return refuse("%s: %s would be installed as \"%s\", which the installer refuses (each name %s)",
                          manifestPath, file.sourcePath.c_str(), file.relativeName.c_str(), NameRule);
        for (unsigned char c : file.relativeName)
            if (c >= 0x80) {
                warn("%s: the name %s is stored as these bytes; the installer reads it in its ANSI code page",
                     file.sourcePath.c_str(), file.relativeName.c_str());
                break;
            }
        // Cannot happen with the widths above and this folder; kept for a longer typical folder.
        if (folderPrefix + file.relativeName.size() > size_t(PathWidth - 1))
            warn("%s%s\\%s is %zu characters long, more than %d", TypicalProgramFiles, data.folderName,
                 file.relativeName.c_str(), folderPrefix + file.relativeName.size(), PathWidth - 1);
    }
    return true;
}

}  // namespace

bool loadManifest(const char* path, Manifest& manifest)
{
    std::string text;
    if (!readWholeFile(path, text))
        return false;
    if (text.compare(0, ByteOrderMarkLength, Utf8ByteOrderMark) == 0)
        text.erase(0, ByteOrderMarkLength);

    Parser p{path, fs::path(path).parent_path(), 0, manifest, {}};
    SetupData& data = manifest.data;
    enum Section { None, Product, Shortcuts, Files, Components, FileTypes, BrandingSection } section = None;
    ShortcutList* shortcuts = nullptr;
    bool groupSection = false;
    bool seen[ProductKeyCount] = {};
    bool autoSpace = true;
    bool groupNamed = false;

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
            if (line.back() != ']')
                return refuse("%s:%d: section header without \"]\"", path, p.line);
            std::string name = trim(line.substr(1, line.size() - 2));
            section = None;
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
            for (const ShortcutSection& s : shortcutSections)
                if (sameText(name, s.section)) {
                    section = Shortcuts;
                    shortcuts = &(data.*s.list);
                    groupSection = isGroupSection(s);
                }
            if (section == None)
                return refuse("%s:%d: unknown section [%s]", path, p.line, name.c_str());
            continue;
        }

        size_t equals = line.find('=');
        if (equals == std::string::npos)
            return refuse("%s:%d: line is neither a section nor key=value", path, p.line);
        std::string key = trim(line.substr(0, equals));
        std::string value = trim(line.substr(equals + 1));
        bool ok = true;
        switch (section) {
        case None:
            return refuse("%s:%d: key=value outside a section", path, p.line);
        case Product:
            ok = parseProduct(p, key, value, seen, autoSpace);
            break;
        case Shortcuts:
            if (groupSection && sameText(key, "Name")) {
                if (groupNamed)
                    return refuse("%s:%d: the program group's Name is given twice", path, p.line);
                groupNamed = true;
                ok = setGroup(p, data.programGroup, value);
            } else if (sameText(key, "Shortcut")) {
                ok = parseShortcut(p, *shortcuts, value);
            } else {
                return refuse("%s:%d: unknown key \"%s\" in a shortcut section", path, p.line, key.c_str());
            }
            break;
        case Files:
            ok = parseFile(p, key, value);
            break;
        case Components:
            ok = parseComponent(p, key, value);
            break;
        case FileTypes:
            ok = parseFileType(p, key, value);
            break;
        case BrandingSection:
            ok = parseBranding(p, key, value);
            break;
        }
        if (!ok)
            return false;
    }

    for (const HeaderField& f : headerFields)
        if (f.required && !f.field(data)[0])
            return refuse("%s: [Product] %s is missing", path, f.key);
    if (data.groupShortcuts.head && !groupNamed)
        return refuse("%s: [ProgramGroup] has shortcuts but no Name", path);
    // The uninstaller's shortcut in the program group is named after the product.
    if (data.groupShortcuts.head && !isSafeFileName(data.productName, sizeof data.productName))
        return refuse("%s: ProductName \"%s\" names the uninstaller's shortcut and is not a usable file name (%s)",
                      path, data.productName, NameRule);
    if (!data.groupShortcuts.head && groupNamed)
        warn("[ProgramGroup] Name without shortcuts: no program group is made");

    if (!checkFiles(path, manifest) || !checkRegistrations(path, p))
        return false;
    if (autoSpace) {
        uint64_t total = 0;
        for (const PackSource& file : manifest.files)
            total += file.size;
        if (total > uint64_t(INT32_MAX))
            return refuse("%s: the files take %llu bytes, more than RequiredSpace can hold", path,
                          static_cast<unsigned long long>(total));
        data.requiredSpace = int32_t(total);
    }

    if (!isGuidText(data.productId))
        warn("ProductId \"%s\" is not a GUID in braces", data.productId);
    warnUnpacked(manifest, "MainExe", data.mainExe);
    warnUnpacked(manifest, "Readme", data.readme);
    for (const ShortcutSection& s : shortcutSections)
        for (const ShortcutNode* node = (data.*s.list).head; node; node = node->next)
            warnUnpacked(manifest, "shortcut target", node->shortcut.target);
    if (manifest.files.empty())
        warn("the package holds no files");
    return true;
}
