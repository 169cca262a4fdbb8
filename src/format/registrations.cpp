#include "format/registrations.h"
#include <cctype>
#include <cstdarg>
#include <cstring>
#include "format/file_words.h"
#include "format/package_format.h"
#include "format/paths.h"

namespace {

// Keys the system keeps below HKEY_CLASSES_ROOT: a ProgID of one of these
// names would have the clean-up delete the key's whole tree.
const char* const systemClassKeys[] = {
    "*", "AllFilesystemObjects", "AppID", "Applications", "CLSID", "Component Categories", "Directory",
    "Drive", "Folder", "Installer", "Interface", "MIME", "Network", "Printers", "Protocols",
    "SystemFileAssociations", "TypeLib", "Unknown", "Wow6432Node", "exefile", "lnkfile",
};

bool terminated(const char* text, size_t width)
{
    return memchr(text, '\0', width) != nullptr;
}

bool sameIgnoringCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

// A key name below HKEY_CLASSES_ROOT: not empty, no backslash, no character
// below 32, no blank at either end.
bool isKeyName(const char* name)
{
    size_t length = strlen(name);
    if (length == 0 || name[0] == ' ' || name[length - 1] == ' ')
        return false;
    for (const char* c = name; *c; ++c)
        if (static_cast<unsigned char>(*c) < 32 || *c == '\\')
            return false;
    return true;
}

// ".ext": a dot, then characters a file name may hold, no blank and no second dot.
bool isExtension(const char* name)
{
    if (name[0] != '.' || !name[1])
        return false;
    for (const char* c = name + 1; *c; ++c)
        if (static_cast<unsigned char>(*c) <= 32 || strchr(".\\/:*?\"<>|", *c))
            return false;
    return true;
}

bool isEntryPointName(const char* name)
{
    if (!name[0])
        return false;
    for (const char* c = name; *c; ++c)
        if (static_cast<unsigned char>(*c) <= 32 || static_cast<unsigned char>(*c) >= 127)
            return false;
    return true;
}

const char* componentFault(const Registration& entry)
{
    if (entry.placement > ModuleMoved)
        return "a placement of copy, move or in place";
    if (entry.withCom > 1)
        return "a COM word of 0 or 1";
    if (!terminated(entry.module, sizeof entry.module) || !terminated(entry.entryPoint, sizeof entry.entryPoint))
        return nameFaultTexts[NameUnterminated];
    if (entry.kind == SampleGrabberKind && entry.placement != ModuleMoved)
        return "the Sample Grabber's module is moved into the system folder";
    // The system folder takes a module under its own name, without sub-folders.
    NameFault name = entry.placement == ModuleInPlace ? relativePathFault(entry.module, sizeof entry.module)
                                                      : fileNameFault(entry.module, sizeof entry.module);
    if (name != NameSafe)
        return nameFaultTexts[name];
    if (entry.kind == EntryPointKind ? !isEntryPointName(entry.entryPoint) : entry.entryPoint[0] != '\0')
        return "an entry point name of printable characters, and only for a named entry point";
    return nullptr;
}

const char* fileTypeFault(const Registration& entry)
{
    if (!terminated(entry.extension, sizeof entry.extension) || !terminated(entry.progId, sizeof entry.progId) ||
        !terminated(entry.description, sizeof entry.description) ||
        !terminated(entry.program, sizeof entry.program) || !terminated(entry.icon, sizeof entry.icon))
        return nameFaultTexts[NameUnterminated];
    if (!isExtension(entry.extension))
        return "an extension is a dot and a file name's characters, without blanks or another dot";
    if (!isKeyName(entry.progId) || entry.progId[0] == '.')
        return "a ProgID is a key name: not empty, no backslash, no control character, no blank at its ends, "
               "no leading dot";
    for (const char* key : systemClassKeys)
        if (sameIgnoringCase(entry.progId, key))
            return "a ProgID is none of the keys the system keeps below HKEY_CLASSES_ROOT";
    for (const char* c = entry.description; *c; ++c)
        if (static_cast<unsigned char>(*c) < 32)
            return "a description without control characters";
    NameFault name = relativePathFault(entry.program, sizeof entry.program);
    if (name == NameSafe && entry.icon[0])
        name = relativePathFault(entry.icon, sizeof entry.icon);
    return name == NameSafe ? nullptr : nameFaultTexts[name];
}

bool writeText(FILE* file, const char* text, size_t width)
{
    char field[PathWidth] = {};
    size_t length = strnlen(text, width - 1);
    memcpy(field, text, length);
    return fwrite(field, 1, width, file) == width;
}

size_t readText(FILE* file, char* field, size_t width)
{
    // The raw field: the fault check sees whether it ended in a NUL.
    size_t got = fread(field, 1, width, file);
    if (got < width)
        memset(field + got, 0, width - got);
    return got;
}

uint32_t entrySize(const Registration& entry)
{
    return entry.kind == FileTypeKind ? FileTypeEntrySize : ComponentEntrySize;
}

bool writeEntry(FILE* file, const Registration& entry)
{
    if (writeWord(file, entry.kind) != 4)
        return false;
    if (entry.kind == FileTypeKind)
        return writeText(file, entry.extension, NameWidth) && writeText(file, entry.progId, NameWidth) &&
               writeText(file, entry.description, DescriptionWidth) &&
               writeText(file, entry.program, RelativeNameWidth) && writeText(file, entry.icon, RelativeNameWidth) &&
               writeWord(file, static_cast<uint32_t>(entry.iconIndex)) == 4;
    return writeWord(file, entry.placement) == 4 && writeWord(file, entry.withCom) == 4 &&
           writeText(file, entry.module, RelativeNameWidth) && writeText(file, entry.entryPoint, EntryPointWidth);
}

// Reads one entry's fields after its kind; the bytes read.
uint32_t readEntry(FILE* file, Registration& entry)
{
    size_t got = 0;
    if (entry.kind == FileTypeKind) {
        uint32_t index = 0;
        got += readText(file, entry.extension, NameWidth);
        got += readText(file, entry.progId, NameWidth);
        got += readText(file, entry.description, DescriptionWidth);
        got += readText(file, entry.program, RelativeNameWidth);
        got += readText(file, entry.icon, RelativeNameWidth);
        got += readWord(file, index);
        entry.iconIndex = static_cast<int32_t>(index);
    } else {
        got += readWord(file, entry.placement);
        got += readWord(file, entry.withCom);
        got += readText(file, entry.module, RelativeNameWidth);
        got += readText(file, entry.entryPoint, EntryPointWidth);
    }
    return static_cast<uint32_t>(got) + 4;
}

ExtensionRead damaged(char* where, const char** rule, const char* why, const char* format, ...)
{
    if (where) {
        va_list arguments;
        va_start(arguments, format);
        vsnprintf(where, PathWidth + 100, format, arguments);
        va_end(arguments);
    }
    if (rule)
        *rule = why;
    return ExtensionDamaged;
}

}  // namespace

Registration componentRegistration(uint32_t kind, const char* module, uint32_t placement, bool withCom,
                                   const char* entryPoint)
{
    Registration entry = {};
    entry.kind = kind;
    entry.placement = placement;
    entry.withCom = withCom;
    copyField(entry.module, module);
    copyField(entry.entryPoint, entryPoint);
    return entry;
}

Registration fileTypeRegistration(const char* extension, const char* progId, const char* program,
                                  const char* description, const char* icon, int32_t iconIndex)
{
    Registration entry = {};
    entry.kind = FileTypeKind;
    copyField(entry.extension, extension);
    copyField(entry.progId, progId);
    copyField(entry.program, program);
    copyField(entry.description, description);
    copyField(entry.icon, icon);
    entry.iconIndex = iconIndex;
    return entry;
}

const char* registrationKindName(uint32_t kind)
{
    switch (kind) {
    case SampleGrabberKind:
        return "SampleGrabber";
    case ServerKind:
        return "DllRegisterServer";
    case EntryPointKind:
        return "entry point";
    case FileTypeKind:
        return "file type";
    }
    return "unknown";
}

const char* placementName(uint32_t placement)
{
    static const char* const names[] = {"here", "copy", "move"};
    return placement <= ModuleMoved ? names[placement] : "unknown";
}

const char* registrationFault(const Registration& entry)
{
    switch (entry.kind) {
    case SampleGrabberKind:
    case ServerKind:
    case EntryPointKind:
        return componentFault(entry);
    case FileTypeKind:
        return fileTypeFault(entry);
    }
    return "a kind of SampleGrabber, DllRegisterServer, entry point or file type";
}

bool addBuiltInRegistrations(RegistrationList& list)
{
    // The product's eight operations in their order; its documents open in
    // its companion programs, its icon the program's first.
    const Registration builtIn[] = {
        componentRegistration(SampleGrabberKind, "qedit.dll", ModuleMoved, false),
        componentRegistration(ServerKind, "vxproxy.ocx", ModuleCopied, false),
        componentRegistration(ServerKind, "vximage.dll", ModuleMoved, true),
        fileTypeRegistration(".vxr", "Vorlix_vxr", "vxplayer.exe"),
        fileTypeRegistration(".vxw", "Vorlix_vxw", "vxboard.exe"),
        fileTypeRegistration(".vot", "Vorlix_vote", "vxpolledit.exe"),
        componentRegistration(EntryPointKind, "vxprinst.dll", ModuleInPlace, true, "InstallVorlixVPrinter"),
        componentRegistration(ServerKind, "vxgrabber.ax", ModuleMoved, true),
    };
    for (const Registration& entry : builtIn) {
        RegistrationNode* node = appendNode(list);
        if (!node)
            return false;
        node->entry = entry;
    }
    return true;
}

bool writeRegistrations(FILE* file, const RegistrationList& list)
{
    uint64_t length = 8;  // version and count
    uint32_t count = 0;
    for (const RegistrationNode* node = list.head; node; node = node->next, ++count)
        length += entrySize(node->entry);
    if (count > RegistrationCountMax)
        return false;
    if (writeWord(file, ExtensionMarker) != 4 || writeWord(file, static_cast<uint32_t>(length)) != 4 ||
        writeWord(file, ExtensionVersion) != 4 || writeWord(file, count) != 4)
        return false;
    for (const RegistrationNode* node = list.head; node; node = node->next)
        if (!writeEntry(file, node->entry))
            return false;
    return true;
}

ExtensionRead readRegistrations(FILE* file, RegistrationList& list, char* where, const char** rule)
{
    // Static: the rule outlives the call.
    static const char EndsInside[] = "the file ends inside it";
    uint32_t marker = 0;
    if (readWord(file, marker) != 4 || marker != ExtensionMarker)
        return ExtensionAbsent;
    uint32_t length = 0;
    uint32_t version = 0;
    uint32_t count = 0;
    if (readWord(file, length) != 4 || readWord(file, version) != 4)
        return damaged(where, rule, EndsInside, "the extension's head");
    if (version != ExtensionVersion)
        return damaged(where, rule, "version 1, the one this program reads", "the extension's version %u",
                       version);
    if (readWord(file, count) != 4)
        return damaged(where, rule, EndsInside, "the extension's entry count");
    if (count > RegistrationCountMax)
        return damaged(where, rule, "at most 4096 entries", "the extension's entry count %u", count);
    uint64_t consumed = 8;
    for (uint32_t i = 0; i < count; ++i) {
        Registration entry = {};
        if (readWord(file, entry.kind) != 4)
            return damaged(where, rule, EndsInside, "entry %u of %u of the extension", i + 1, count);
        // The kind decides the entry's size: an unknown one cannot be skipped.
        if (entry.kind < SampleGrabberKind || entry.kind > FileTypeKind)
            return damaged(where, rule, registrationFault(entry), "entry %u of %u of the extension, kind %u", i + 1,
                           count, entry.kind);
        uint32_t got = readEntry(file, entry);
        consumed += got;
        if (got != entrySize(entry))
            return damaged(where, rule, EndsInside, "entry %u of %u of the extension", i + 1, count);
        const char* fault = registrationFault(entry);
        if (fault) {
            char text[PathWidth];
            entry.module[sizeof entry.module - 1] = '\0';
            entry.extension[sizeof entry.extension - 1] = '\0';
            return damaged(where, rule, fault, "entry %u of %u of the extension, %s %s", i + 1, count,
                           registrationKindName(entry.kind),
                           shownName(entry.kind == FileTypeKind ? entry.extension : entry.module, text));
        }
        RegistrationNode* node = appendNode(list);
        if (!node)
            return damaged(where, rule, "out of memory", "entry %u of %u of the extension", i + 1, count);
        node->entry = entry;
    }
    if (consumed != length)
        return damaged(where, rule, "entries that fill its length exactly", "the extension's length %u", length);
    return ExtensionFound;
}

bool fileTypeCommand(const Registration& entry, const char* folder, char (&command)[FileTypeCommandWidth])
{
    char program[PathWidth];
    if (!joinPath(program, folder, entry.program))
        return false;
    int length = snprintf(command, sizeof command, "\"%s\" \"%%1\"", program);
    return length > 0 && length < FileTypeCommandWidth;
}
