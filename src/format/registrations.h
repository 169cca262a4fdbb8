#pragma once
// What an install registers outside its folder (components and file types),
// and the optional extension that carries the list behind a package's file
// area and behind an uninstall record. C library only.
//
// Extension = marker word, length word (the bytes that follow it), version
// word, entry count, then the entries in the order they run. An entry is a
// kind word and the kind's fields:
//   a component (SampleGrabberKind, ServerKind, EntryPointKind): placement
//     word, COM word (1: COM initialised around the step), module (100),
//     entry point (100, EntryPointKind only; empty otherwise);
//   a file type (FileTypeKind): extension (40), ProgID (40), description
//     (100), program (100), icon (100; empty: the program), icon index word.
// Text fields are NUL-terminated and NUL-padded, words 32-bit little-endian.
// A reader of the package or record layout alone stops before the extension;
// a package or record without one stands for the product's built-in list.
#include <cstdint>
#include <cstdio>
#include "format/setup_data.h"

constexpr uint32_t ExtensionMarker = 0x4E545845u;  // the bytes "EXTN"
constexpr uint32_t ExtensionVersion = 1;
// Marker, length and version.
constexpr uint32_t ExtensionHeadSize = 12;
constexpr uint32_t ComponentEntrySize = 4 + 4 + 4 + RelativeNameWidth + EntryPointWidth;
constexpr uint32_t FileTypeEntrySize = 4 + NameWidth + NameWidth + DescriptionWidth + RelativeNameWidth +
                                       RelativeNameWidth + 4;
// No more entries than this: a count beyond it is damage, not a product.
constexpr uint32_t RegistrationCountMax = 4096;

// One entry of each kind, its other fields empty.
Registration componentRegistration(uint32_t kind, const char* module, uint32_t placement, bool withCom,
                                   const char* entryPoint = "");
Registration fileTypeRegistration(const char* extension, const char* progId, const char* program,
                                  const char* description = "", const char* icon = "", int32_t iconIndex = 0);

// A file type's subkeys below its ProgID (%s), named once for the install
// that writes them and the uninstall that checks them.
constexpr const char ProgIdIconKeyFormat[] = "%s\\DefaultIcon";
constexpr const char ProgIdCommandKeyFormat[] = "%s\\Shell\\Open\\Command";

// A component's or a file type's name as the manifest and inspect show it.
const char* registrationKindName(uint32_t kind);
const char* placementName(uint32_t placement);
// What a registration breaks of the rules the stub acts on, the first one
// found, or null: names that are paths below the installation folder (a
// module placed into the system folder a single name), an entry point of
// printable characters, an extension of "." and key characters, a ProgID
// that is a key name of its own and none of the keys the system itself
// keeps below HKEY_CLASSES_ROOT (its clean-up deletes the ProgID's tree).
// Every text field must end in a NUL within its width.
const char* registrationFault(const Registration& entry);

// The product's own list, run for a package without an extension and
// cleaned up for a record without one. False when memory runs out.
bool addBuiltInRegistrations(RegistrationList& list);

// Writes the extension with every entry of list; false when a write fell short.
bool writeRegistrations(FILE* file, const RegistrationList& list);

enum ExtensionRead { ExtensionAbsent, ExtensionFound, ExtensionDamaged };
// Reads an extension at file's position into list. Absent when the file ends
// there or the next word is not the marker (a signature may follow a
// package); damaged when a marked extension is cut, of another version, its
// entries do not fill its length exactly, or an entry breaks a rule (where
// and why go to where/rule when given; where holds PathWidth + 100 bytes).
ExtensionRead readRegistrations(FILE* file, RegistrationList& list, char* where = nullptr,
                                const char** rule = nullptr);

// The open command a file type's ProgID gets for an installation folder:
// the program's path and the document's, each in quotes, so that either may
// hold blanks. False when it does not fit.
constexpr int FileTypeCommandWidth = PathWidth + 32;
bool fileTypeCommand(const Registration& entry, const char* folder, char (&command)[FileTypeCommandWidth]);
