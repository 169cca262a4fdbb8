#pragma once
// Setup packages for the install tests, written with the package writer of
// the format code and zlib, behind the built stub or behind any module file.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "format/setup_data.h"

using Bytes = std::vector<uint8_t>;

struct PackedEntry {
    std::string name;  // relative to the installation folder
    Bytes content;
    bool damaged = false;  // one byte inside the compressed stream flipped
};

struct ShortcutEntry {
    std::string name;
    std::string target;
};

struct TestPackage {
    SetupData* header;  // identity fields; its shortcut lists are not used
    std::string programGroup;
    std::vector<ShortcutEntry> group, startMenu, desktop, quickLaunch;
    std::vector<PackedEntry> files;
    // What the install registers, written as the extension behind the file
    // area; without it the package is the bare layout.
    bool declaresRegistrations = false;
    std::vector<Registration> registrations;
    // Not 0: the files go into a solid area of blocks of this many bytes
    // (stored LZMA2), the file area holding none; a damaged file gets one
    // byte flipped in the stream of the block its data start in.
    size_t solidBlockSize = 0;
};

// Identity of the test product, field by field distinct.
void testIdentity(SetupData& data);
Bytes textBytes(const std::string& text);
// Bytes that do not compress well (more than 4096 compressed bytes for 64 KiB).
Bytes noiseBytes(size_t size, uint32_t seed);

// The package bytes: header, lists, file area, and the registrations when declared.
Bytes packageBytes(const TestPackage& package);
// The header and empty lists of the test identity, up to the file count: the
// start of a setup whose file area is written piece by piece.
Bytes testIdentityLists();
// A solid area of the files in blocks of blockSize bytes (see solidBlockSize).
Bytes solidAreaBytes(const std::vector<PackedEntry>& files, size_t blockSize);
// The file area alone: file count and packed files.
Bytes fileAreaBytes(const std::vector<PackedEntry>& files);
// The built stub with its slot set to SetupMarker and its size, then package.
bool writeSetupFile(const std::string& path, const Bytes& package);
// Seals the package of a setup file written so, as the packer does: its length
// and SHA-256 go into the slot.
bool sealSetupFile(const std::string& path);
// Appends to file a PackedFile of size zero bytes whose zlib stream holds
// stored (uncompressed) deflate blocks, written piece by piece: a stream of
// more than a gigabyte without a buffer of that size.
bool appendStoredZeros(FILE* file, const char* name, uint32_t size);
