// The solid area's index reader and block decoder, on areas built byte by
// byte (tests/solid_blocks.h) and on blocks liblzma encodes.
#include <gtest/gtest.h>
#include <lzma.h>
#include <cstring>
#include <functional>
#include "byte_builder.h"
#include "format/file_words.h"
#include "format/solid_area.h"
#include "solid_blocks.h"

namespace {

std::vector<unsigned char> bytesOf(const std::string& text)
{
    return std::vector<unsigned char>(text.begin(), text.end());
}

// Three files over blocks of 10 bytes: the second starts inside the first
// block and runs through the second into the third, the last is empty.
const std::vector<SolidTestFile> threeFiles = {
    {"a.txt", bytesOf("0123456")},
    {"sub\\b.bin", bytesOf("abcdefghijklmnopq")},
    {"empty.dat", {}},
};
// The files hold 7 + 17 + 0 = 24 bytes, so the blocks come out as 10, 10 and 4.
constexpr size_t TestBlockSize = 10;
constexpr size_t BlockRows = 20;  // marker, length, version, file count, block count
constexpr size_t FileRows = BlockRows + 3 * SolidBlockRowSize;

// The index's CRC-32 again after a change that should be judged on its own.
void rehash(std::vector<unsigned char>& index)
{
    // The CRC-32 fills the last 4 bytes and covers neither itself nor the 8 bytes of marker and
    // length in front. That is why 12 is taken off the size: 8 ahead of the range and 4 behind it.
    putWord(&index[index.size() - 4], crcOf(index.data() + 8, index.size() - 12));
}

// The file is closed before the result is looked at, so the area has to stand on its own. Its
// release is left to the caller, after a refused read as well.
ExtensionRead readBack(const std::vector<unsigned char>& bytes, SolidArea& area, PackageFault& fault)
{
    FILE* file = fileWith(bytes);
    ExtensionRead read = readSolidArea(file, area, &fault);
    fclose(file);
    return read;
}

TEST(SolidArea, ReadsEveryRowAndPlacesTheBlocksBehindTheIndex)
{
    SolidTestArea built = solidTestArea(threeFiles, TestBlockSize);
    std::vector<unsigned char> bytes = built.bytes();
    FILE* file = fileWith(bytes);
    SolidArea area;
    PackageFault fault = {};
    ASSERT_EQ(readSolidArea(file, area, &fault), ExtensionFound) << fault.where << ": " << fault.rule;
    EXPECT_EQ(area.fileCount, 3u);
    EXPECT_EQ(area.blockCount, 3u);
    EXPECT_EQ(area.largestBlock, 10u);
    EXPECT_EQ(area.filesOffset, FileRows);
    EXPECT_EQ(area.end, bytes.size());
    EXPECT_EQ(tellPosition(file), bytes.size());
    // The index stores no block offsets. They follow from the order: the first block starts right
    // behind the index, and each later one where the stored bytes of the one before end.
    uint64_t offset = built.index.size();
    for (uint32_t i = 0; i < area.blockCount; ++i) {
        EXPECT_EQ(area.blocks[i].offset, offset);
        EXPECT_EQ(area.blocks[i].storedSize, built.storedSizes[i]);
        offset += built.storedSizes[i];
    }
    // The rows read back one by one, where the install reads them.
    ASSERT_TRUE(seekTo(file, area.filesOffset));
    // Block and offset of each file's first byte. The second file starts at byte 7 of block 0. The
    // empty one comes after all 24 bytes, where the last block is full, so its place is block 3,
    // offset 0, one past the last block that exists.
    const uint32_t where[3][2] = {{0, 0}, {0, 7}, {3, 0}};
    for (int i = 0; i < 3; ++i) {
        SolidFile row;
        // Set to a fault beforehand, so that NameSafe can only come from the reader.
        NameFault name = NameUnterminated;
        ASSERT_TRUE(readSolidFile(file, row, &name));
        EXPECT_EQ(name, NameSafe);
        EXPECT_STREQ(row.relativeName, threeFiles[i].name.c_str());
        EXPECT_EQ(row.size, threeFiles[i].content.size());
        EXPECT_EQ(row.block, where[i][0]) << i;
        EXPECT_EQ(row.offset, where[i][1]) << i;
    }
    fclose(file);
    releaseSolidArea(area);
}

TEST(SolidArea, WriterGivesTheBytesOfTheIndexBuiltByHand)
{
    SolidTestArea built = solidTestArea(threeFiles, TestBlockSize);
    std::vector<SolidBlock> blocks;
    for (size_t i = 0; i < built.storedSizes.size(); ++i) {
        const unsigned char* row = &built.index[BlockRows + i * SolidBlockRowSize];
        // A block row is four words: size, stored size, check and filter. The fifth member has no
        // place in the row and is passed as 0.
        blocks.push_back({wordAt(row), wordAt(row + 4), wordAt(row + 8), wordAt(row + 12), 0});
    }
    std::vector<SolidFile> files(threeFiles.size());
    for (size_t i = 0; i < files.size(); ++i) {
        // Clearing the whole entry gives zeros behind the name's NUL and leaves block and offset
        // at 0. The index built by hand has the real positions, so equal bytes mean that the
        // writer works them out from the sizes.
        memset(&files[i], 0, sizeof files[i]);
        strcpy(files[i].relativeName, threeFiles[i].name.c_str());
        files[i].size = threeFiles[i].content.size();
    }
    FILE* file = tmpfile();
    ASSERT_TRUE(writeSolidIndex(file, blocks.data(), uint32_t(blocks.size()), files.data(), uint32_t(files.size())));
    EXPECT_EQ(contentOf(file), built.index);
    fclose(file);
}

TEST(SolidArea, AnotherMarkerOrNothingIsNoSolidArea)
{
    SolidArea area;
    PackageFault fault = {};
    EXPECT_EQ(readBack({}, area, fault), ExtensionAbsent);
    // A foreign marker must read as absent and not as damaged, because another kind of extension
    // may stand at this place.
    EXPECT_EQ(readBack(ByteBuilder().word(0x4E545845u).word(8).bytes, area, fault), ExtensionAbsent);
    releaseSolidArea(area);
}

// Each damage is refused, and told where.
TEST(SolidArea, RefusesADamagedIndex)
{
    struct Case {
        const char* what;
        std::function<void(std::vector<unsigned char>& index, std::vector<unsigned char>& blocks)> damage;
        const char* where;
    };
    // Most cases renew the CRC-32, or the reader could refuse the index for its sum and the rule
    // meant here would go untried. The length is outside the sum, and so are the blocks. The
    // changed row keeps its old sum on purpose. In the index cut short the blocks are emptied too,
    // since their first bytes would otherwise fill up the missing half of the CRC-32.
    const Case cases[] = {
        {"another version", [](auto& i, auto&) { putWord(&i[8], 2); rehash(i); }, "version"},
        {"a file count beyond the limit", [](auto& i, auto&) { putWord(&i[12], SolidFileCountMax + 1); rehash(i); },
         "file count"},
        {"a block count beyond the limit",
         [](auto& i, auto&) { putWord(&i[16], SolidBlockCountMax + 1); rehash(i); }, "block count"},
        {"a length that is not the rows'", [](auto& i, auto&) { putWord(&i[4], wordAt(&i[4]) + 1); }, "length"},
        {"an empty block", [](auto& i, auto&) { putWord(&i[BlockRows], 0); rehash(i); }, "solid block 1"},
        {"a block over 32 MiB", [](auto& i, auto&) { putWord(&i[BlockRows], SolidBlockSizeMax + 1); rehash(i); },
         "solid block 1"},
        {"no stored bytes", [](auto& i, auto&) { putWord(&i[BlockRows + 4], 0); rehash(i); }, "solid block 1"},
        {"an unknown filter", [](auto& i, auto&) { putWord(&i[BlockRows + 12], 0x200); rehash(i); },
         "solid block 1"},
        {"a name that climbs out", [](auto& i, auto&) { memcpy(&i[FileRows], "..\\a.txt", 9); rehash(i); },
         "solid file 1"},
        {"a name without its NUL", [](auto& i, auto&) { memset(&i[FileRows], 'n', 100); rehash(i); },
         "solid file 1"},
        {"a file that starts elsewhere",
         [](auto& i, auto&) { putWord(&i[FileRows + SolidFileRowSize + 112], 6); rehash(i); }, "solid file 2"},
        {"a file in another block",
         [](auto& i, auto&) { putWord(&i[FileRows + SolidFileRowSize + 108], 1); rehash(i); }, "solid file 2"},
        {"a size past the data",
         [](auto& i, auto&) { putWord(&i[FileRows + 100], 30); rehash(i); }, "solid file 1"},
        {"a 64-bit size past the data",
         [](auto& i, auto&) { putWord(&i[FileRows + 104], 1); rehash(i); }, "solid file 1"},
        {"sizes short of the blocks",
         [](auto& i, auto&) {
             // The second file shrinks from 17 to 16 bytes, and the empty file's start moves along
             // to byte 23, which is block 2, offset 3. Each row then agrees with the one before
             // it, and only the total is wrong: 23 bytes of files against 24 in the blocks.
             putWord(&i[FileRows + SolidFileRowSize + 100], 16);
             putWord(&i[FileRows + 2 * SolidFileRowSize + 108], 2);
             putWord(&i[FileRows + 2 * SolidFileRowSize + 112], 3);
             rehash(i);
         },
         "solid files"},
        {"a changed row under the CRC-32", [](auto& i, auto&) { i[FileRows] = 'b'; }, "solid index"},
        {"blocks cut short", [](auto&, auto& b) { b.pop_back(); }, "solid blocks"},
        {"an index cut short", [](auto& i, auto& b) { i.resize(i.size() - 2); b.clear(); }, "CRC-32"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because the damage is done in place and would otherwise pile
        // up.
        SolidTestArea built = solidTestArea(threeFiles, TestBlockSize);
        c.damage(built.index, built.blocks);
        SolidArea area;
        PackageFault fault = {};
        EXPECT_EQ(readBack(built.bytes(), area, fault), ExtensionDamaged) << c.what;
        // A search and not a comparison, so the reported place may say more than the words listed
        // here.
        EXPECT_NE(strstr(fault.where, c.where), nullptr) << c.what << ": " << fault.where;
        EXPECT_NE(fault.rule, nullptr) << c.what;
        releaseSolidArea(area);
    }
}

// A package with a solid area keeps its own file area empty.
TEST(SolidArea, PackageWithZlibFilesBesideASolidAreaIsRefused)
{
    SolidTestArea built = solidTestArea(threeFiles, TestBlockSize);
    // The package is reduced to its file count, one word at offset 0, with the area behind it at
    // offset 4. Both rounds carry the same valid area, so only the count can decide the result.
    for (uint32_t zlibFiles : {0u, 1u}) {
        ByteBuilder package;
        package.word(zlibFiles);
        uint64_t extensionsStart = package.size();
        package.raw(built.bytes());
        FILE* file = fileWith(package.bytes);
        ASSERT_TRUE(seekTo(file, extensionsStart));
        SolidArea area;
        PackageFault fault = {};
        EXPECT_EQ(readPackageSolidArea(file, 0, extensionsStart, false, area, &fault), zlibFiles == 0) << zlibFiles;
        fclose(file);
        releaseSolidArea(area);
    }
}

// Every seventh byte is the top byte of a generator with a fixed seed, and the rest repeats a
// 12-letter text. The data therefore compresses well without being uniform, and it is the same on
// every run. The unsigned state wraps at 32 bits, which the language defines.
std::vector<unsigned char> sampleData(size_t size)
{
    std::vector<unsigned char> data(size);
    uint32_t state = 12345;
    for (size_t i = 0; i < size; ++i) {
        state = state * 1103515245u + 12345u;
        data[i] = static_cast<unsigned char>(i % 7 == 0 ? state >> 24 : "solid block "[i % 12]);
    }
    return data;
}

// Raw LZMA2, with the x86 BCJ filter ahead of it or not, as the packer encodes.
SolidBlock encodedBlock(const std::vector<unsigned char>& data, bool bcj, std::vector<unsigned char>& stored)
{
    lzma_options_lzma options;
    lzma_lzma_preset(&options, 6);
    // The filter array ends with LZMA_VLI_UNKNOWN, as liblzma requires. Its LZMA2 entry points at
    // the local options, which must stay alive until the encoding is done.
    lzma_filter filters[3] = {{LZMA_FILTER_X86, nullptr}, {LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
    // Starting one element later drops the x86 filter and keeps the same LZMA2 entry and
    // terminator.
    lzma_filter* chain = bcj ? filters : filters + 1;
    uint8_t props = 0;
    EXPECT_EQ(lzma_properties_encode(&filters[1], &props), LZMA_OK);
    // The output gets one and a half times the input plus 1024 bytes, here 451,024 for 300,000, so
    // that the encoder doesn't run out of room. It is cut to the used length afterwards, because
    // the block's stored size must be exact.
    stored.resize(data.size() + data.size() / 2 + 1024);
    size_t used = 0;
    EXPECT_EQ(lzma_raw_buffer_encode(chain, nullptr, data.data(), data.size(), stored.data(), &used, stored.size()),
              LZMA_OK);
    stored.resize(used);
    // The filter word holds the LZMA2 property byte in its low bits, with the BCJ flag joined in
    // above it.
    return {uint32_t(data.size()), uint32_t(used), crcOf(data.data(), data.size()),
            props | (bcj ? SolidFilterBcjX86 : 0u), 0};
}

TEST(SolidBlockDecoding, DecodesWhatLiblzmaEncodesAndRefusesDamage)
{
    solidCrc32(nullptr, 0);
    std::vector<unsigned char> data = sampleData(300000);
    for (bool bcj : {false, true}) {
        std::vector<unsigned char> stored;
        SolidBlock block = encodedBlock(data, bcj, stored);
        std::vector<unsigned char> out(data.size());
        ASSERT_TRUE(decodeSolidBlock(block, stored.data(), out.data())) << bcj;
        EXPECT_EQ(out, data);

        SolidBlock wrongCheck = block;
        // The stream still decodes to the right bytes here, so the CRC-32 comparison alone has to
        // refuse the block.
        wrongCheck.check ^= 1;
        EXPECT_FALSE(decodeSolidBlock(wrongCheck, stored.data(), out.data())) << "check " << bcj;
        SolidBlock shortStream = block;
        // The byte dropped is the zero that ends an LZMA2 stream. All the data can be decoded
        // without it, and the block must still be refused.
        shortStream.storedSize -= 1;
        EXPECT_FALSE(decodeSolidBlock(shortStream, stored.data(), out.data())) << "short stream " << bcj;
        SolidBlock longer = block;
        longer.size += 1;
        // The block now claims one byte more than `out` holds, so the decoder gets a buffer of the
        // claimed size.
        std::vector<unsigned char> room(longer.size);
        EXPECT_FALSE(decodeSolidBlock(longer, stored.data(), room.data())) << "size " << bcj;
        SolidBlock shorter = block;
        // The stream yields one byte more than the block claims, and decoding must not accept it
        // as finished at the claimed size.
        shorter.size -= 1;
        EXPECT_FALSE(decodeSolidBlock(shorter, stored.data(), out.data())) << "smaller size " << bcj;
        std::vector<unsigned char> damaged = stored;
        damaged[damaged.size() / 2] ^= 0x55;
        EXPECT_FALSE(decodeSolidBlock(block, damaged.data(), out.data())) << "damaged " << bcj;
    }
}

TEST(SolidBlockDecoding, DecodesStoredChunks)
{
    solidCrc32(nullptr, 0);
    std::vector<unsigned char> data = sampleData(200000);
    std::vector<unsigned char> stored = storedLzma2(data.data(), data.size());
    // The filter word is 0: no BCJ flag and a zero LZMA2 property byte. An LZMA2 chunk that is
    // stored holds at most 64 KiB, so 200,000 bytes need at least four of them and the decoder has
    // to go on from chunk to chunk.
    SolidBlock block = {uint32_t(data.size()), uint32_t(stored.size()), crcOf(data.data(), data.size()), 0, 0};
    std::vector<unsigned char> out(data.size());
    ASSERT_TRUE(decodeSolidBlock(block, stored.data(), out.data()));
    EXPECT_EQ(out, data);
}

}  // namespace
