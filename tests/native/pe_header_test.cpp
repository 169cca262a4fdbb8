// The header fields signing changes, found in PE32 and PE32+ images, and the
// image checksum.
#include "format/pe_header.h"
#include <gtest/gtest.h>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "byte_builder.h"
#include "pe_stub.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Stores the value low byte first, the order PE headers use. It doesn't check the range: the
// caller must leave four bytes free from `at` on.
void putWordAt(Bytes& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

TEST(PeHeader, FindsChecksumAndSecurityEntryInBothKinds)
{
    for (bool pe32Plus : {false, true}) {
        SCOPED_TRACE(pe32Plus ? "PE32+" : "PE32");
        PeStubLayout layout = peStubLayout(pe32Plus);
        Bytes image = peStub(pe32Plus);
        // The stub leaves these fields at zero, so distinct values are planted: an offset mixed up
        // with a neighbouring one would then give a wrong number and not another zero.
        putWordAt(image, layout.checksumOffset, 0x0004E3BA);
        putWordAt(image, layout.securityOffset, 0x00123458);
        putWordAt(image, layout.securityOffset + 4, 0x5A8);
        PeFields fields = {};
        ASSERT_TRUE(readPeFields(image.data(), image.size(), fields));
        EXPECT_EQ(fields.pe32Plus, pe32Plus);
        EXPECT_EQ(fields.machine, pe32Plus ? PeMachineAmd64 : PeMachineI386);
        EXPECT_EQ(fields.checksumOffset, layout.checksumOffset);
        EXPECT_EQ(fields.securityOffset, layout.securityOffset);
        EXPECT_EQ(fields.checksum, 0x0004E3BAu);
        EXPECT_EQ(fields.signatureOffset, 0x00123458u);
        EXPECT_EQ(fields.signatureSize, 0x5A8u);
        // The stub's first bytes are enough: nothing past the entry is read.
        EXPECT_TRUE(readPeFields(image.data(), layout.securityOffset + 8, fields));
    }
}

TEST(PeHeader, BytesWithoutAUsableHeaderAreRefused)
{
    struct Case {
        const char* what;
        std::function<void(Bytes&, size_t&, const PeStubLayout&)> spoil;
    };
    // The PE header stands at 0x80, followed by its 4-byte signature and the 20-byte file header:
    // 0x80 + 4 + 20 = 0x98.
    const uint32_t optional = 0x98;
    const Case cases[] = {
        {"no MZ", [](Bytes& b, size_t&, const PeStubLayout&) { b[1] = 'X'; }},
        {"PE header past the bytes", [](Bytes& b, size_t&, const PeStubLayout&) { putWordAt(b, 0x3C, 0xFFFFFFF0); }},
        {"no PE signature", [](Bytes& b, size_t&, const PeStubLayout&) { b[0x81] = 'X'; }},
        {"a ROM image's magic", [&](Bytes& b, size_t&, const PeStubLayout&) { b[optional] = 0x07, b[optional + 1] = 0x01; }},
        {"four directories", [&](Bytes& b, size_t&, const PeStubLayout& l) {
             // The security entry has index 4 in the directory table, so a count of four ends just
             // before it. The count itself moves by 16 bytes between the two kinds.
             putWordAt(b, optional + (l.pe32Plus ? 108 : 92), 4);
         }},
        {"optional header ends before the entry", [&](Bytes& b, size_t&, const PeStubLayout& l) {
             // Writing the low byte of the 16-bit size is enough, since the stub's sizes, 224 and
             // 240, have a zero high byte. The new size is 132 for PE32 and 148 for PE32+, which
             // cuts the 8-byte entry in half.
             b[0x94] = static_cast<unsigned char>(l.securityOffset + 4 - optional);
         }},
        {"bytes end inside the entry", [](Bytes&, size_t& length, const PeStubLayout& l) {
             length = l.securityOffset + 4;
         }},
    };
    for (bool pe32Plus : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (pe32Plus ? " (PE32+)" : " (PE32)"));
            Bytes image = peStub(pe32Plus);
            size_t length = image.size();
            c.spoil(image, length, peStubLayout(pe32Plus));
            PeFields fields = {};
            EXPECT_FALSE(readPeFields(image.data(), length, fields));
        }
    }
}

// Sums worked out by hand: words added with the carry folded back in, the
// CheckSum bytes counted as zero, the length added last.
TEST(PeHeader, ChecksumFoldsCarriesSkipsItsFieldAndAddsTheLength)
{
    struct Case {
        const char* what;
        Bytes bytes;
        uint32_t checksumOffset;
        uint32_t expected;
    };
    // An offset of 64 lies behind the bytes, so those cases skip nothing. In the carry case 0xFFFF
    // + 0xFFFF folds to 0xFFFF, adding 2 folds to 2, and the length 6 makes it 8. At odd offset 1
    // the field covers parts of three words, and only the leading 0x10 is left to sum.
    const Case cases[] = {
        {"empty file", {}, 64, 0},
        {"odd length pads a zero", {0x01, 0x02, 0x03}, 64, 0x0201 + 0x0003 + 3},
        {"carries fold back", {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0x00}, 64, 0x0002 + 6},
        {"all ones stays 0xFFFF", {0xFF, 0xFF}, 64, 0xFFFF + 2},
        {"field counted as zero", {0x10, 0x00, 0xAA, 0xBB, 0xCC, 0xDD, 0x20, 0x00}, 2, 0x0030 + 8},
        {"field at an odd offset", {0x10, 0xAA, 0xBB, 0xCC, 0xDD, 0x00}, 1, 0x0010 + 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FILE* file = fileWith(c.bytes);
        // Read from the start whatever the position.
        fseek(file, 0, SEEK_END);
        // Starting from a value that is not zero shows that the empty file's 0 was really stored.
        uint32_t checksum = 0xDEADBEEF;
        EXPECT_TRUE(computePeChecksum(file, c.checksumOffset, checksum));
        EXPECT_EQ(checksum, c.expected);
        fclose(file);
    }
    // Across the reader's blocks: 70,000 words of 0x0101.
    Bytes large(140000, 0x01);
    FILE* file = fileWith(large);
    uint32_t checksum = 0;
    EXPECT_TRUE(computePeChecksum(file, 1u << 30, checksum));
    // The plain sum is 17,990,000, which folds to 33,136 + 274 = 33,410; with the length added,
    // the checksum is 173,410.
    uint64_t sum = 70000ull * 0x0101;
    while (sum >> 16)
        sum = (sum & 0xFFFF) + (sum >> 16);
    EXPECT_EQ(checksum, uint32_t(sum) + 140000u);
    fclose(file);
}

}  // namespace
