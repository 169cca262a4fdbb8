#pragma once
// The two fields of a Windows image's header that signing changes: the
// optional header's CheckSum and the security directory entry, which gives
// the file offset and size of the certificate table a signature appends at
// the end of the file; and the machine the image is built for. PE32 (the
// product) and PE32+ (the test vehicle) differ only in where the data
// directories start. C library only, so the stub and the packer read them alike.
#include <cstddef>
#include <cstdint>
#include <cstdio>

// Where a Windows image's headers keep what its readers look for.
constexpr uint32_t PeNewHeaderPointer = 0x3C;  // in the MS-DOS header
constexpr uint32_t PeFileHeaderSize = 20;      // after the 4-byte signature
constexpr uint32_t PeMachineField = 0;        // in the file header
constexpr uint32_t PeOptionalSizeField = 16;   // in the file header
constexpr uint16_t PeMachineI386 = 0x14C;
constexpr uint16_t PeMachineAmd64 = 0x8664;
constexpr uint16_t Pe32Magic = 0x10B;
constexpr uint16_t Pe32PlusMagic = 0x20B;
// In the optional header, for PE32 and PE32+.
constexpr uint32_t PeDirectoryCountField[] = {92, 108};
constexpr uint32_t PeDirectoriesStart[] = {96, 112};
constexpr uint32_t PeDataDirectorySize = 8;  // an address word, then a size word
constexpr uint32_t PeSecurityDirectory = 4;

struct PeFields {
    uint32_t checksumOffset;   // file offset of CheckSum
    uint32_t securityOffset;   // file offset of the security entry: address word, then size word
    uint32_t checksum;
    uint32_t signatureOffset;  // the entry's address, a file offset (not an RVA as in other entries)
    uint32_t signatureSize;    // 0: not signed
    uint16_t machine;          // the file header's Machine: PeMachineI386, PeMachineAmd64, ...
    bool pe32Plus;
};

// Finds the fields in the first length bytes of an image. False when those
// bytes hold no PE header, or one too short to have a security entry.
bool readPeFields(const unsigned char* image, size_t length, PeFields& fields);

// The image checksum of a whole file: its 16-bit little-endian words (an odd
// last byte padded with a zero) added with every carry folded back in, with
// CheckSum itself counted as zero, plus the file's length. Reads file from its
// start to its end; false on a read error.
bool computePeChecksum(FILE* file, uint32_t checksumOffset, uint32_t& checksum);

// Writes the CheckSum of the whole file into file (open for update) when the
// header of fields had one set; a CheckSum of 0 means none and stays 0. False
// when the file cannot be read back or written.
bool refreshPeChecksum(FILE* file, const PeFields& fields);
