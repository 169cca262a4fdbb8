#pragma once
// The two kinds of item the package and record files are made of: 32-bit
// little-endian words and fixed-width text fields. C library only.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// A little-endian word in memory.
inline uint32_t wordAt(const unsigned char* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
}

// A little-endian 16-bit word in memory.
inline uint16_t halfAt(const unsigned char* bytes)
{
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

// Returns the bytes read (4 unless the file ended); value is 0 on a short read.
inline size_t readWord(FILE* file, uint32_t& value)
{
    unsigned char bytes[4] = {};
    size_t got = fread(bytes, 1, sizeof bytes, file);
    value = got == sizeof bytes ? wordAt(bytes) : 0;
    return got;
}

inline size_t writeWord(FILE* file, uint32_t value)
{
    unsigned char bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
    return fwrite(bytes, 1, sizeof bytes, file);
}

// 64-bit file positions on both systems: a setup file may pass 2 GiB, where
// fseek and ftell, whose long is 32 bits on Windows, go wrong.
inline bool seekTo(FILE* file, uint64_t offset, int origin = SEEK_SET)
{
#ifdef _WIN32
    return _fseeki64(file, int64_t(offset), origin) == 0;
#else
    return fseeko(file, off_t(offset), origin) == 0;
#endif
}

inline uint64_t tellPosition(FILE* file)
{
#ifdef _WIN32
    return uint64_t(_ftelli64(file));
#else
    return uint64_t(ftello(file));
#endif
}

inline void putWord(unsigned char* bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
}

inline void putHalf(unsigned char* bytes, uint32_t value)
{
    bytes[0] = static_cast<unsigned char>(value);
    bytes[1] = static_cast<unsigned char>(value >> 8);
}

// Reads a whole field and returns the bytes read. The field always ends in a
// NUL in memory: a field without one keeps its first width - 1 characters.
inline size_t readField(FILE* file, char* field, size_t width)
{
    size_t got = fread(field, 1, width, file);
    if (got < width)
        memset(field + got, 0, width - got);
    field[width - 1] = '\0';
    return got;
}

// The stub's patch slot: the marker, the stub size, then the payload's seal,
// which binds the payload to this stub: its length (low word, high word) and
// its SHA-256. A seal of zeros binds nothing.
constexpr size_t SlotLengthOffset = 8;
constexpr size_t SlotDigestOffset = 16;
constexpr size_t DigestSize = 32;
constexpr size_t SlotSize = SlotDigestOffset + DigestSize;

// Offset of the stub's patch slot: the first 4-byte-aligned word equal to
// marker with room for the whole slot behind it; -1 when there is none. Only
// aligned words count: the marker's bytes may also occur unaligned inside code.
inline int64_t findSlot(const unsigned char* bytes, size_t length, uint32_t marker)
{
    for (size_t offset = 0; offset + SlotSize <= length; offset += 4)
        if (wordAt(bytes + offset) == marker)
            return int64_t(offset);
    return -1;
}
