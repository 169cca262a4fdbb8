#pragma once
// Builds package and record bytes field by field, independently of the code
// under test, and hands them over as a real FILE.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

struct ByteBuilder {
    std::vector<unsigned char> bytes;

    ByteBuilder& word(uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
        return *this;
    }
    // text, a NUL, then fill up to width (no NUL at all when text fills the width).
    ByteBuilder& field(const std::string& text, size_t width, unsigned char fill = 0)
    {
        size_t start = bytes.size();
        bytes.insert(bytes.end(), text.begin(), text.end());
        if (bytes.size() - start < width)
            bytes.push_back(0);
        while (bytes.size() - start < width)
            bytes.push_back(fill);
        bytes.resize(start + width);
        return *this;
    }
    ByteBuilder& raw(const std::vector<unsigned char>& more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    size_t size() const { return bytes.size(); }
};

// A temporary file holding the first length bytes, positioned at its start.
inline FILE* fileWith(const std::vector<unsigned char>& bytes, size_t length)
{
    FILE* file = tmpfile();
    if (length)
        fwrite(bytes.data(), 1, length, file);
    rewind(file);
    return file;
}

inline FILE* fileWith(const std::vector<unsigned char>& bytes)
{
    return fileWith(bytes, bytes.size());
}

inline std::vector<unsigned char> contentOf(FILE* file)
{
    std::vector<unsigned char> bytes;
    rewind(file);
    unsigned char block[4096];
    size_t got;
    while ((got = fread(block, 1, sizeof block, file)) > 0)
        bytes.insert(bytes.end(), block, block + got);
    return bytes;
}
