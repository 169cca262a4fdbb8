#pragma once
// Solid areas built byte by byte for the tests, independently of the format
// code: each block's data as raw LZMA2 in stored chunks (no encoder needed),
// its check and the index's by zlib's CRC-32. Shared by the native and the
// Windows tests.
#include <zlib.h>
#include <cstdint>
#include <string>
#include <vector>

struct SolidTestFile {
    std::string name;
    std::vector<unsigned char> content;
};

// LZMA2 that stores data as it is: chunks of at most 64 KiB, the first
// resetting the dictionary, then the end marker.
inline std::vector<unsigned char> storedLzma2(const unsigned char* data, size_t size)
{
    std::vector<unsigned char> out;
    for (size_t at = 0; at < size;) {
        size_t piece = size - at < 65536 ? size - at : 65536;
        out.push_back(at == 0 ? 1 : 2);
        out.push_back(static_cast<unsigned char>((piece - 1) >> 8));
        out.push_back(static_cast<unsigned char>(piece - 1));
        out.insert(out.end(), data + at, data + at + piece);
        at += piece;
    }
    out.push_back(0);
    return out;
}

inline void appendWord(std::vector<unsigned char>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

inline uint32_t crcOf(const unsigned char* bytes, size_t length)
{
    return static_cast<uint32_t>(crc32(crc32(0, Z_NULL, 0), bytes, static_cast<uInt>(length)));
}

// The extension for files in this order, their data cut into blocks of
// blockSize bytes (the last one shorter), each stored as raw LZMA2 with the
// dictionary byte 0 and no filter.
struct SolidTestArea {
    std::vector<unsigned char> index;   // marker to CRC-32
    std::vector<unsigned char> blocks;  // the streams back to back
    std::vector<uint32_t> storedSizes;
    std::vector<unsigned char> bytes() const
    {
        std::vector<unsigned char> all = index;
        all.insert(all.end(), blocks.begin(), blocks.end());
        return all;
    }
};

inline SolidTestArea solidTestArea(const std::vector<SolidTestFile>& files, size_t blockSize)
{
    std::vector<unsigned char> data;
    for (const SolidTestFile& file : files)
        data.insert(data.end(), file.content.begin(), file.content.end());
    SolidTestArea area;
    std::vector<unsigned char> rows;
    uint32_t blockCount = 0;
    for (size_t at = 0; at < data.size(); at += blockSize, ++blockCount) {
        size_t size = data.size() - at < blockSize ? data.size() - at : blockSize;
        std::vector<unsigned char> stream = storedLzma2(data.data() + at, size);
        appendWord(rows, static_cast<uint32_t>(size));
        appendWord(rows, static_cast<uint32_t>(stream.size()));
        appendWord(rows, crcOf(data.data() + at, size));
        appendWord(rows, 0);
        area.storedSizes.push_back(static_cast<uint32_t>(stream.size()));
        area.blocks.insert(area.blocks.end(), stream.begin(), stream.end());
    }
    uint64_t position = 0;
    for (const SolidTestFile& file : files) {
        std::string name = file.name;
        name.resize(100, '\0');
        rows.insert(rows.end(), name.begin(), name.end());
        appendWord(rows, static_cast<uint32_t>(file.content.size()));
        appendWord(rows, static_cast<uint32_t>(uint64_t(file.content.size()) >> 32));
        // The block holding the file's first byte; at the data's end, the block count.
        uint32_t block = position < data.size() ? static_cast<uint32_t>(position / blockSize) : blockCount;
        uint32_t offset = position < data.size() ? static_cast<uint32_t>(position % blockSize) : 0;
        appendWord(rows, block);
        appendWord(rows, offset);
        position += file.content.size();
    }
    std::vector<unsigned char> hashed;
    appendWord(hashed, 1);
    appendWord(hashed, static_cast<uint32_t>(files.size()));
    appendWord(hashed, blockCount);
    hashed.insert(hashed.end(), rows.begin(), rows.end());
    appendWord(area.index, 0x444C4F53u);
    appendWord(area.index, static_cast<uint32_t>(hashed.size() + 4));
    area.index.insert(area.index.end(), hashed.begin(), hashed.end());
    appendWord(area.index, crcOf(hashed.data(), hashed.size()));
    return area;
}
