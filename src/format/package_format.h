#pragma once
// Layout of the setup package behind the stub, its reader and its writer.
// C library only, so the packer and the tests share the widths and offsets.
//
// Package = header (964 bytes: the 15 text fields of SetupData from productName
// to comments, 40 bytes each and 400 for comments, then requiredSpace as a
// 32-bit word), then four shortcut lists (group, Start menu, desktop, Quick
// Launch), each a 32-bit count followed, in the first list only and only when
// its count is not 0, by the 40-byte programGroup, then count x 200-byte
// ShortcutSpec (name 100, target 100). Then the file area: a 32-bit file count
// and per file a PackedFile header (relativeName 100, compressedSize 4)
// followed by that many bytes of one zlib stream.
// All words are little-endian; text fields are NUL-terminated and NUL-padded.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <iterator>
#include "format/setup_data.h"

constexpr uint32_t PackageHeaderSize = 964;
constexpr uint32_t ShortcutSpecSize = 200;
constexpr uint32_t PackedFileNameSize = 100;
constexpr uint32_t PackedFileHeaderSize = PackedFileNameSize + 4;
constexpr uint32_t UninstallerFileNameMax = 99;
// What a header text field holds: how the packer reads it from a manifest.
enum HeaderFieldKind {
    HeaderText,        // any text that fits
    HeaderProductName, // names the product key, so no backslash
    HeaderFolderName,  // the installation folder's name: folders below the program files folder
    HeaderPackedFile,  // a file below the installation folder
    HeaderFieldKindCount
};
// The header's text fields in file order; requiredSpace follows as a word.
struct HeaderField {
    const char* key;   // manifest and inspect text
    const char* name;  // as the field is named in code
    size_t offset;     // in SetupData
    uint32_t width;
    HeaderFieldKind kind;
    bool required;     // a manifest must give it
    char* field(SetupData& data) const { return reinterpret_cast<char*>(&data) + offset; }
    const char* field(const SetupData& data) const { return reinterpret_cast<const char*>(&data) + offset; }
};
constexpr int HeaderTextFieldCount = 15;
extern const HeaderField headerFields[HeaderTextFieldCount];

// The four shortcut sets in package and record order, the program group first.
struct ShortcutSection {
    const char* section;              // manifest section and inspect text
    const char* name;                 // as the list is named in code
    ShortcutList SetupData::*list;
    uint8_t SetupData::*create;       // set when the package's list has shortcuts
    LinkList SetupData::*links;       // the links an install made from the list
    const char* linksName;            // as those links are named in code and the record's inspect text
};
inline constexpr ShortcutSection shortcutSections[] = {
    {"ProgramGroup", "groupShortcuts", &SetupData::groupShortcuts, &SetupData::createGroupLinks, &SetupData::groupLinks,
     "groupLinks"},
    {"StartMenu", "startMenuShortcuts", &SetupData::startMenuShortcuts, &SetupData::createStartMenuLinks,
     &SetupData::startMenuLinks, "startMenuLinks"},
    {"Desktop", "desktopShortcuts", &SetupData::desktopShortcuts, &SetupData::createDesktopLinks,
     &SetupData::desktopLinks, "desktopLinks"},
    {"QuickLaunch", "quickLaunchShortcuts", &SetupData::quickLaunchShortcuts, &SetupData::createQuickLaunchLinks,
     &SetupData::quickLaunchLinks, "quickLaunchLinks"},
};
static_assert(std::size(shortcutSections) == ShortcutSectionCount, "a row for every shortcut set");
// The program group's set: its list carries the group's name, its links the programs folder.
constexpr bool isGroupSection(const ShortcutSection& set)
{
    return set.list == &SetupData::groupShortcuts;
}

// Target of the shortcut the reader adds to a non-empty program-group list.
constexpr const char UninstallerFileName[] = "Uninstall.exe";
// The uninstaller while it is written: renamed over UninstallerFileName only
// once whole, so that a cut install never leaves a torn one.
constexpr const char UninstallerTemporaryName[] = "Uninstall.exe.part";

// Names read from a setup package or an uninstall record end up in paths the
// stub writes or deletes, so each must name something below its folder and
// nothing else. A name is accepted only when it ends in a NUL within width.
// One component: not empty, not "." or "..", not ending in a dot or a blank,
// no character below 32 nor any of \ / : < > " | ? *, and not a device name
// as Windows reads one (see NameDeviceName).
// What a name breaks, the first rule in this order.
enum NameFault {
    NameSafe,
    NameUnterminated,
    NameEmptyPart,
    NameDotPart,
    NameTrailingDotOrBlank,
    NameForbiddenCharacter,
    // CON, PRN, AUX, NUL, CONIN$, CONOUT$, COM and LPT with 1-9 or a
    // superscript 1-3 (Windows-1252), in any case, alone or before a dot,
    // blanks between the two ignored: "nul.txt", "COM\xB9", "con .log".
    NameDeviceName,
    NameFaultCount
};
// The rule each fault breaks, as the packer's messages name it.
extern const char* const nameFaultTexts[NameFaultCount];
NameFault fileNameFault(const char* name, size_t width);
// One component of length bytes, not NUL-terminated: a name in a longer path.
NameFault nameComponentFault(const char* part, size_t length);
// One or more components separated by single backslashes: no drive, no
// leading or trailing backslash, no forward slash.
NameFault relativePathFault(const char* name, size_t width);
bool isSafeFileName(const char* name, size_t width);
bool isSafeRelativePath(const char* name, size_t width);
// A shortcut's name, which names its link file: the name followed by
// LinkExtension must pass as one component, so that "Paint." (a file
// "Paint..lnk") passes and "CON" (a device "CON.lnk") does not. With nested,
// as in the program group, folders below the group may lead to it
// ("Tools\Editor"), each component by the rule above.
constexpr const char LinkExtension[] = ".lnk";
NameFault linkNameFault(const char* name, size_t width, bool nested);
// A text that stands inside a file name, neither at its start nor at its end
// (the product name in the uninstaller's link name "Uninstall  %s.lnk"): only
// the characters count.
NameFault embeddedNameFault(const char* text, size_t width);
// A name as a message shows it: in quotes, characters below 32 as \xNN, cut
// to the buffer. Returns text.
const char* shownName(const char* name, char (&text)[PathWidth]);

// Where a package the stub refuses breaks which rule, for the packer to tell
// a vendor: a header field, a list's entry or a packed file, with its name.
struct PackageFault {
    char where[PathWidth + 100];
    const char* rule;  // the rule broken, or what the reader found
};
// Fills fault, when given: where formatted like vprintf, the rule kept.
void putFault(PackageFault* fault, const char* rule, const char* where, va_list arguments);

// Reads the header and the four shortcut lists from package, positioned at the
// package start (file offset stubSize). Appends the uninstaller's own shortcut
// to a non-empty program-group list, named by uninstallShortcutFormat (a printf
// format with one %s) formatted with the productName just read. Sets the four
// create flags and fileAreaOffset (stubSize plus the bytes the lists took).
// False on a short header or list (a huge count stops at the first short
// read), and for a package the stub must not act on: an empty product name
// or one with a backslash (it keys the registry), a folder name or program
// group that fails the relative path rule above (an empty group is the
// Programs folder itself), a shortcut name that fails linkNameFault, or, with
// a program group, a product name that fails embeddedNameFault.
// Every text field read ends in a NUL in memory. fault, when given, gets
// where and why the package is refused.
bool readPackageLists(FILE* package, uint32_t stubSize, const char* uninstallShortcutFormat, SetupData& data,
                      PackageFault* fault = nullptr);

// Writers for the packer and the tests; each returns false when a write fell short.
// The 964-byte header from the identity fields of data, written as held in memory.
bool writePackageHeader(FILE* package, const SetupData& data);
// One list: its node count, then groupName (40 bytes) when groupName is given and
// the list has nodes, then every node's ShortcutSpec.
bool writeShortcutList(FILE* package, const ShortcutList& list, const char* groupName);
// The four lists of data in package order, programGroup ahead of the first list's entries.
bool writePackageLists(FILE* package, const SetupData& data);
// The file area's count, written before the first PackedFile.
bool writeFileCount(FILE* package, uint32_t fileCount);
// A PackedFile header; false also when relativeName does not fit its 100 bytes.
bool writePackedFileHeader(FILE* package, const char* relativeName, uint32_t compressedSize);

// Reads a file count or a PackedFile header; false on a short read. The name
// always ends in a NUL (a field without one keeps its first 99 characters);
// nameFault, when given, gets what the field as stored breaks of the name rule.
bool readFileCount(FILE* package, uint32_t& fileCount);
bool readPackedFileHeader(FILE* package, char (&relativeName)[PackedFileNameSize], uint32_t& compressedSize,
                          NameFault* nameFault = nullptr);
// One packed file as the walk of the file area meets it.
struct PackedFileEntry {
    char relativeName[PackedFileNameSize];  // ends in a NUL
    uint32_t compressedSize;
    uint64_t streamOffset;  // the stream's first byte in the file
};
// Called for each packed file in order; false stops the walk (and fails it).
using PackedFileVisitor = bool (*)(const PackedFileEntry& entry, void* context);
// Walks the file area from package's position (its file count) to the end of
// its last stream: true when every name passes isSafeRelativePath, every size
// fits the signed 32-bit field and every stream lies inside the file. visit,
// when given, sees each entry. areaEnd gets the offset behind the last
// stream; the file is left there. fault as for readPackageLists.
bool walkFileArea(FILE* package, uint64_t& areaEnd, PackageFault* fault = nullptr,
                  PackedFileVisitor visit = nullptr, void* context = nullptr);
bool checkFileArea(FILE* package, PackageFault* fault = nullptr);
// The registrations behind the file area, package positioned at its end:
// the extension's list into data.registrations; without an extension, the
// product's built-in list. False for a damaged extension (fault says why).
// found, when given, tells whether a whole extension was read. On false the
// entries read before the damage stay in the list: act on none of them.
bool readPackageRegistrations(FILE* package, SetupData& data, PackageFault* fault = nullptr, bool* found = nullptr);
