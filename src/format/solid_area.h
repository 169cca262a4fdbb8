#pragma once
// The solid file area: the package's files as LZMA2 blocks, in an extension
// behind the registrations that a reader of the zlib layout alone never
// reaches (the package's own file area then holds no files). C library and
// xz-embedded only.
//
// Extension = marker word, length word (the bytes that follow it up to the
// blocks), version word, file count, block count, then per block its row
// (uncompressed size, stored size), per file its row (relativeName 100, size
// as low and high word, block number, offset in that block), then the CRC-32
// of everything from the version word to the last row. A block's row holds
// its uncompressed size, its stored size, the CRC-32 of its uncompressed
// bytes and its filters word: the LZMA2 dictionary's property byte in the
// low 8 bits, SolidFilterBcjX86 when the data went through the x86 BCJ filter
// first (where the packer found it smaller). The blocks follow in order,
// each one raw LZMA2 stream, its end marked. The files' data
// run through the blocks back to back in file order: a file starts where the
// one before it ends and may run on into the blocks after its first.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include "format/package_format.h"
#include "format/registrations.h"

constexpr uint32_t SolidAreaMarker = 0x444C4F53u;  // the bytes "SOLD"
constexpr uint32_t SolidAreaVersion = 1;
// Marker, length, version, file count, block count.
constexpr uint32_t SolidHeadSize = 20;
constexpr uint32_t SolidBlockRowSize = 16;
constexpr uint32_t SolidDictionaryMask = 0xFF;
// LZMA2's dictionary byte: 40 stands for 4 GiB - 1, the largest.
constexpr uint32_t SolidDictionaryPropsMax = 40;
constexpr uint32_t SolidFilterBcjX86 = 0x100;
constexpr uint32_t SolidFileRowSize = PackedFileNameSize + 16;
// A block holds at most this much: the stub decodes a whole block into one
// buffer, so this bounds its memory.
constexpr uint32_t SolidBlockSizeMax = 32u << 20;
// LZMA2 stores data that does not compress in chunks of at most 64 KiB
// behind 3-byte headers.
constexpr uint32_t SolidStoredSizeMax = SolidBlockSizeMax + (SolidBlockSizeMax >> 12) + 4096;
constexpr uint32_t SolidBlockCountMax = 1u << 16;
constexpr uint32_t SolidFileCountMax = 1u << 20;

struct SolidBlock {
    uint32_t size;        // uncompressed
    uint32_t storedSize;  // of its LZMA2 stream
    uint32_t check;       // CRC-32 of the uncompressed bytes
    uint32_t filters;
    uint64_t offset;      // the stream's first byte in the file
};

struct SolidFile {
    char relativeName[PackedFileNameSize];  // ends in a NUL
    uint64_t size;
    uint32_t block;   // where its data start
    uint32_t offset;  // in that block
};

// A solid area as its check found it; blocks is allocated by readSolidArea.
struct SolidArea {
    uint64_t filesOffset;  // the first file row
    uint64_t end;          // behind the last block
    uint32_t fileCount;
    uint32_t blockCount;
    uint32_t largestBlock;   // uncompressed
    uint32_t largestStored;
    SolidBlock* blocks;
};
void releaseSolidArea(SolidArea& area);

// Where a file starting position bytes into the files' data starts: the
// block holding that byte and the offset in it, or (blockCount, 0) at the
// end of the data (an empty file last). The cursor walks the blocks forward
// only, so positions come in file order. The packer writes and the reader
// checks the rows by this one rule.
struct SolidCursor {
    uint32_t block;
    uint64_t start;  // of that block in the files' data
};
void solidLocation(const SolidBlock* blocks, uint32_t blockCount, uint64_t position, SolidCursor& cursor,
                   uint32_t& offset);

// Reads a solid area at package's position. Absent when the file ends there
// or the next word is not the marker; damaged (fault says where and why) when
// it is cut, of another version, over its limits, its CRC-32 does not match,
// a name fails isSafeRelativePath, a row's block and offset do not follow
// from the sizes before it, the files' sizes do not fill the blocks exactly
// or a block lies beyond the file's end. On found, area holds the block
// table; the file stands behind the last block.
ExtensionRead readSolidArea(FILE* package, SolidArea& area, PackageFault* fault = nullptr);
// A file row at package's position; false on a short read. The name always
// ends in a NUL; nameFault gets what the field as stored breaks.
bool readSolidFile(FILE* package, SolidFile& file, NameFault* nameFault = nullptr);
// The same from a row of SolidFileRowSize bytes in memory.
void solidFileFromRow(const unsigned char* row, SolidFile& file, NameFault* nameFault = nullptr);

// Decodes block's stream, stored (its storedSize bytes), into data (its
// size): true only for a stream that ends exactly there, fills data exactly
// and whose bytes match the check. Safe on several threads at once once
// readSolidArea or writeSolidIndex has run.
bool decodeSolidBlock(const SolidBlock& block, const unsigned char* stored, unsigned char* data);

// Writes the extension's head, rows and CRC-32, each file's block and
// offset from solidLocation; the blocks' streams follow, written by the
// caller. blocks' offsets are not used. False when a write fell short or a
// count or name does not fit.
bool writeSolidIndex(FILE* package, const SolidBlock* blocks, uint32_t blockCount, const SolidFile* files,
                     uint32_t fileCount);
// CRC-32 (IEEE 802.3), as the .xz format and the index use it.
uint32_t solidCrc32(const unsigned char* bytes, size_t length, uint32_t crc = 0);

// The solid area of a package: read behind its registrations, package
// positioned behind them, or at extensionsStart (the file area's end) when
// it has none (registrationsFound false). A package with a solid area holds
// no files in its file area (count at fileAreaOffset): one with both is
// damaged. True for a package without one too (area.blocks then null and
// its counts 0); false, fault saying why, for a damaged one.
bool readPackageSolidArea(FILE* package, uint64_t fileAreaOffset, uint64_t extensionsStart, bool registrationsFound,
                          SolidArea& area, PackageFault* fault = nullptr);
