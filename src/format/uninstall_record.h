#pragma once
// Layout of Uninstall.exe: the stub with its slot patched, then the record.
// C library only.
//
// Record = productName, productVersion, mainExe, productId (40 bytes each),
// installDir without trailing backslash (260), file count F (word), F x 100-byte
// installedFiles names; then groupLinks count, programsFolder (260, always
// present) and the group paths (260 each); then the Start menu, desktop and
// Quick Launch link lists, each a count and its 260-byte paths. Words are
// 32-bit little-endian; bytes after a text field's NUL carry no meaning.
#include <cstdint>
#include <cstdio>
#include <iterator>
#include "format/package_format.h"
#include "format/payload_seal.h"
#include "format/setup_data.h"

struct PackageFault;

constexpr uint32_t RecordFixedSize = 424;  // identity, folder and file count

// The record's items in file order, each named as in code and in the
// record's inspect text: its writer, reader and printers walk this table.
enum RecordItemKind {
    RecordIdentityText,    // NameWidth bytes of the setup data's field
    RecordInstallDir,      // PathWidth bytes, the folder without its closing backslash
    RecordInstalledFiles,  // the file count, then that many RelativeNameWidth names
    RecordLinks,           // a shortcut set's links: count, programsFolder for the group, paths
};
struct RecordItem {
    RecordItemKind kind;
    const char* name;
    char (SetupData::*text)[NameWidth];  // RecordIdentityText
    const ShortcutSection* set;          // RecordLinks
};
inline constexpr RecordItem recordLayout[] = {
    {RecordIdentityText, "productName", &SetupData::productName, nullptr},
    {RecordIdentityText, "productVersion", &SetupData::productVersion, nullptr},
    {RecordIdentityText, "mainExe", &SetupData::mainExe, nullptr},
    {RecordIdentityText, "productId", &SetupData::productId, nullptr},
    {RecordInstallDir, "installDir", nullptr, nullptr},
    {RecordInstalledFiles, "installedFiles", nullptr, nullptr},
    {RecordLinks, shortcutSections[0].linksName, nullptr, &shortcutSections[0]},
    {RecordLinks, shortcutSections[1].linksName, nullptr, &shortcutSections[1]},
    {RecordLinks, shortcutSections[2].linksName, nullptr, &shortcutSections[2]},
    {RecordLinks, shortcutSections[3].linksName, nullptr, &shortcutSections[3]},
};
// Every shortcut set has its links in the record, in package order.
static_assert([] {
    int set = 0;
    for (const RecordItem& item : recordLayout)
        if (item.kind == RecordLinks && item.set != &shortcutSections[set++])
            return false;
    return set == ShortcutSectionCount;
}(), "the record's link lists are the shortcut sets in order");
static_assert(RecordFixedSize == 4 * NameWidth + PathWidth + 4, "the record's fixed part");

// Finds the first 4-byte-aligned word equal to searchMarker in stub (with room
// for the whole slot) and overwrites it with newMarker, the following word with
// stubSize and the seal with zeros; slotOffset, when given, receives where it
// is. False when no aligned word matches; stub is then unchanged.
bool patchStubSlot(unsigned char* stub, uint32_t length, uint32_t searchMarker,
                   uint32_t newMarker, uint32_t stubSize, int64_t* slotOffset = nullptr);
// Writes the whole of Uninstall.exe to file, opened for update ("w+b"): stub,
// its slot already patched, then the record of data and the registrations
// extension with data.registrations, what the install registers. A signed setup's header
// points at the signature behind the package, which the copy does not carry:
// the security entry is emptied (in stub too) and a CheckSum that was set is
// recomputed over the new file's bytes (one that was 0 stays 0). Nothing else
// of the stub changes. With digest, the record and registrations are sealed
// into the slot at slotOffset. False when a write or the read-back falls short.
bool writeUninstallerImage(FILE* file, unsigned char* stub, uint32_t length, const SetupData& data,
                           FILE* packedNames = nullptr, int64_t slotOffset = -1, DigestFunction digest = nullptr);
// Reads the registrations extension behind a record, file positioned at the
// record's end, into data.registrations; without one, the product's built-in
// list. False for a damaged extension. found and fault as for readPackageRegistrations.
bool readRecordRegistrations(FILE* file, SetupData& data, bool* found = nullptr, PackageFault* fault = nullptr);
// Appends the record of data (installDir written without trailing backslash).
// The file names come from installedFiles or, when packedNames is given, from
// the fileCount file entries of a setup package positioned at its first entry
// (or, with packedNameRowSize, its solid index's first file row): an install
// lists every packed file, so it need not keep the names itself.
// False when a write falls short, when installedFiles does not hold fileCount
// nodes or packedNames runs short, or when a link list with a non-zero count
// holds another number of nodes.
bool writeUninstallRecord(FILE* file, const SetupData& data, FILE* packedNames = nullptr);
// Reads a record from file, positioned at its start. The recorded folder must
// equal expectedFolder without regard to ASCII case (null: not compared, the
// recorded folder is copied to recordedFolder when given). Fills identity,
// installedFiles, programsFolder and the four link lists; fileCount of data is
// left alone, the recorded count goes to recordedCount when given (each
// output is set once its field is read; a folder that differs ends the read
// before the count; recordedFolder is PathWidth bytes). False at the first item that runs
// short or holds a text field without its NUL (a cut path could name another
// file); what was read before stays. Every text field ends in a NUL in memory.
bool readUninstallRecordFrom(FILE* file, const char* expectedFolder, SetupData& data,
                             char* recordedFolder, int32_t* recordedCount);

// The record's paths are deleted as they stand, so the uninstall takes only
// these: a full path (drive letter, colon, backslash; or a share's root
// "\\server\share\", server and share each a name by the name rule) with no
// ".." component between backslashes or slashes...
bool isPlainFullPath(const char* path);
// ...and, for a recorded shortcut, one that ends in ".lnk" (any case).
bool isRecordedLinkPath(const char* path);
