// The solid layout installed by the real stub under Wine: files from blocks
// decoded on threads, written in index order with the same host messages,
// files and uninstall record as the zlib layout; damage in the index, a block
// or its check refused with the codes a damaged stream gets.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "app/shell_helpers.h"
#include "format/file_words.h"
#include "format/solid_area.h"
#include "format/uninstall_record.h"
#include "install_package.h"
#include "solid_blocks.h"
#include "test_support.h"

namespace {

using Messages = std::vector<HostMessage>;

Bytes fileOf(const std::string& path)
{
    Bytes bytes;
    EXPECT_TRUE(readFileBytes(path, bytes)) << path;
    return bytes;
}

const Messages checksPassed = {
    {0x10000, "Checking Operating System Version..."},
    {0x20000, "Checking Internet Explorer Version..."},
    {0x30000, "Checking Configuration..."},
};

// Blocks of 5000 bytes: more blocks than decoders, files that start inside
// one block and end several later, empty files between and at the end, and
// data in chunks past 64 KiB.
const size_t BlockSize = 5000;

std::vector<PackedEntry> solidFiles()
{
    return {
        {"a.txt", textBytes("first file")},
        {"empty.dat", Bytes()},
        {"docs\\long.bin", noiseBytes(23456, 5)},
        {"docs\\short.txt", textBytes("inside a block")},
        {"media\\big.bin", noiseBytes(70000, 9)},
        {"media\\last.txt", textBytes("the last bytes")},
        {"z\\empty-at-end.dat", Bytes()},
    };
}

// The messages of an install of files into dir, folders made on the way.
Messages installMessages(const std::string& dir, const std::vector<PackedEntry>& files, bool foldersExist)
{
    Messages expected = checksPassed;
    expected.push_back({0x50001, "Output folder: " + dir});
    std::string lastFolder;
    for (const PackedEntry& file : files) {
        size_t cut = file.name.rfind('\\');
        std::string folder = cut == std::string::npos ? "" : file.name.substr(0, cut + 1);
        if (!folder.empty() && folder != lastFolder && !foldersExist)
            expected.push_back({0x50002, "Create folder: " + dir + folder});
        lastFolder = folder;
        expected.push_back({0x50003, "Copy file: " + dir + file.name});
    }
    expected.push_back({0x50005, "Create uninstaller: " + dir + "Uninstall.exe"});
    expected.push_back({0x50006, "Add registry"});
    expected.push_back({0x50009, "Register components"});
    expected.push_back({0x00000, "Completed"});
    return expected;
}

struct SolidSetup {
    SetupData header;
    TestPackage package;
    std::string scratch;
    std::string setupPath;
    std::string folder;
};

void prepare(SolidSetup& setup, const std::string& name, std::vector<PackedEntry> files)
{
    testIdentity(setup.header);
    setup.package.header = &setup.header;
    setup.package.files = std::move(files);
    setup.package.solidBlockSize = BlockSize;
    setup.package.declaresRegistrations = true;
    setup.scratch = freshFolder(name);
    setup.setupPath = setup.scratch + "\\setup.exe";
    setup.folder = setup.scratch + "\\Target";
}

// The uninstaller's record names every packed file, in package order.
void expectRecordedFiles(const std::string& dir, const std::vector<PackedEntry>& files)
{
    FILE* record = fopen((dir + "Uninstall.exe").c_str(), "rb");
    ASSERT_NE(record, nullptr);
    Bytes image = fileOf(dir + "Uninstall.exe");
    int64_t slot = findSlot(image.data(), image.size(), UninstallerMarker);
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(seekTo(record, wordAt(image.data() + slot + 4)));
    SetupData data;
    int32_t count = -1;
    char folder[PathWidth] = "";
    EXPECT_TRUE(readUninstallRecordFrom(record, nullptr, data, folder, &count));
    fclose(record);
    std::vector<std::string> names;
    for (const FileNameNode* node = data.installedFiles.head; node; node = node->next)
        names.push_back(node->name);
    std::vector<std::string> expected;
    for (const PackedEntry& file : files)
        expected.push_back(file.name);
    EXPECT_EQ(count, static_cast<int32_t>(files.size()));
    EXPECT_EQ(names, expected);
    releaseSetupLists(data);
}

}  // namespace

TEST(SolidInstall, EveryFileFromItsBlocksInIndexOrderAndTheRecordNamesThem)
{
    SolidSetup setup;
    prepare(setup, "solid", solidFiles());
    ASSERT_TRUE(writeSetupFile(setup.setupPath, packageBytes(setup.package)));
    ASSERT_TRUE(sealSetupFile(setup.setupPath));
    std::string dir = setup.folder + "\\";
    Messages messages = runSetupRecorded(setup.setupPath, setup.folder);
    EXPECT_EQ(describe(messages), describe(installMessages(dir, setup.package.files, false)));
    for (const PackedEntry& file : setup.package.files)
        EXPECT_EQ(fileOf(dir + file.name), file.content) << file.name;
    expectRecordedFiles(dir, setup.package.files);
}

// A product of empty files only: an index without blocks.
TEST(SolidInstall, EmptyFilesAloneNeedNoBlock)
{
    SolidSetup setup;
    prepare(setup, "solid-empty", {{"a.txt", Bytes()}, {"sub\\b.txt", Bytes()}});
    ASSERT_TRUE(writeSetupFile(setup.setupPath, packageBytes(setup.package)));
    std::string dir = setup.folder + "\\";
    Messages messages = runSetupRecorded(setup.setupPath, setup.folder);
    EXPECT_EQ(describe(messages), describe(installMessages(dir, setup.package.files, false)));
    EXPECT_EQ(fileOf(dir + "sub\\b.txt"), Bytes());
    expectRecordedFiles(dir, setup.package.files);
}

// A second install over the first replaces every file; the folders are there.
TEST(SolidInstall, UpdateReplacesEveryFile)
{
    SolidSetup first;
    prepare(first, "solid-update", solidFiles());
    ASSERT_TRUE(writeSetupFile(first.setupPath, packageBytes(first.package)));
    runSetupRecorded(first.setupPath, first.folder);

    std::vector<PackedEntry> changed = solidFiles();
    for (PackedEntry& file : changed)
        if (!file.content.empty())
            file.content = noiseBytes(file.content.size() + 777, 31);
    SolidSetup second;
    prepare(second, "solid-update2", changed);
    second.folder = first.folder;
    ASSERT_TRUE(writeSetupFile(second.setupPath, packageBytes(second.package)));
    std::string dir = second.folder + "\\";
    Messages messages = runSetupRecorded(second.setupPath, second.folder);
    EXPECT_EQ(describe(messages), describe(installMessages(dir, changed, true)));
    for (const PackedEntry& file : changed)
        EXPECT_EQ(fileOf(dir + file.name), file.content) << file.name;
}

// A damaged block stops the install at its first file, which is not left
// behind, as a damaged stream does; the files before it are in place. A
// damaged index is refused before anything, as is any damage when sealed.
TEST(SolidInstall, DamageIsRefusedWithTheCodesOfADamagedStream)
{
    struct Case {
        const char* what;
        int damagedFile;                        // marked before the area is built; -1: none
        std::function<void(Bytes& area)> damage;  // then applied to the area's bytes
        const char* stopsAt;                    // null: refused at start-up
    };
    // Block rows follow the area's 20-byte head.
    auto blockRow = [](Bytes& area, uint32_t block) { return &area[20 + block * SolidBlockRowSize]; };
    auto rehash = [](Bytes& area) {
        size_t indexEnd = 8 + wordAt(&area[4]);
        putWord(&area[indexEnd - 4], crcOf(&area[8], indexEnd - 12));
    };
    const Case cases[] = {
        // media\big.bin starts in block 5, which docs\long.bin ends in: that file is the first it stops.
        {"damaged block data", 4, nullptr, "docs\\long.bin"},
        // Block 11 lies inside media\big.bin.
        {"wrong check of a block", -1, [&](Bytes& area) { blockRow(area, 10)[8] ^= 1; rehash(area); },
         "media\\big.bin"},
        {"changed index under its CRC-32", -1, [&](Bytes& area) { blockRow(area, 0)[8] ^= 1; }, nullptr},
        {"cut inside the blocks", -1, [](Bytes& area) { area.resize(area.size() - 10); }, nullptr},
    };
    int index = 0;
    for (bool sealed : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (sealed ? ", sealed" : ""));
            SolidSetup setup;
            prepare(setup, "solid-damage" + std::to_string(++index), {});
            std::vector<PackedEntry> files = solidFiles();
            // A package without files of its own, the area behind it: sealed
            // whole, then damaged.
            setup.package.solidBlockSize = 0;
            Bytes lists = packageBytes(setup.package);
            Bytes whole = lists;
            Bytes area = solidAreaBytes(files, BlockSize);
            whole.insert(whole.end(), area.begin(), area.end());
            ASSERT_TRUE(writeSetupFile(setup.setupPath, whole));
            if (sealed) {
                ASSERT_TRUE(sealSetupFile(setup.setupPath));
            }
            if (c.damagedFile >= 0)
                files[c.damagedFile].damaged = true;
            area = solidAreaBytes(files, BlockSize);
            if (c.damage)
                c.damage(area);
            Bytes image = fileOf(setup.setupPath);
            image.resize(image.size() - whole.size() + lists.size());
            image.insert(image.end(), area.begin(), area.end());
            ASSERT_TRUE(writeFileBytes(setup.setupPath, image));
            std::string dir = setup.folder + "\\";
            Messages messages = runSetupRecorded(setup.setupPath, setup.folder);
            if (!c.stopsAt || sealed) {
                Messages expected = checksPassed;
                expected.push_back({0x40102, "Initializtion failed!"});
                EXPECT_EQ(describe(messages), describe(expected));
                EXPECT_FALSE(fileExists(setup.folder));
                continue;
            }
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(describe({messages.back()}), describe({{0x50102, "Can't create: " + dir + c.stopsAt}}));
            EXPECT_FALSE(fileExists(dir + c.stopsAt)) << "no partial file is left";
            for (const PackedEntry& file : solidFiles()) {
                if (file.name == c.stopsAt)
                    break;
                EXPECT_EQ(fileOf(dir + file.name), file.content) << file.name;
            }
            EXPECT_FALSE(fileExists(dir + "Uninstall.exe"));
        }
    }
}

// A file past 2 GiB in blocks of the full 32 MiB, one of whose streams
// straddles the setup file's 2 GiB mark; the last block ends that file and
// holds the next one whole.
TEST(SolidLargeSetup, FilePastTwoGibibytesAndABlockAcrossTheMarkInstallByteExact)
{
    const uint64_t ZerosSize = (2ull << 30) + (20u << 20);
    const PackedEntry tail = {"Data\\tail.bin", noiseBytes(70000, 11)};
    const uint32_t fullBlocks = uint32_t(ZerosSize / SolidBlockSizeMax);
    // The last block: the zeros' end, then the tail file.
    Bytes last(size_t(ZerosSize % SolidBlockSizeMax), 0);
    last.insert(last.end(), tail.content.begin(), tail.content.end());
    Bytes lastStream = storedLzma2(last.data(), last.size());
    static const unsigned char zeros[65536] = {};
    uint32_t zeroCheck = 0;
    for (uint32_t i = 0; i < SolidBlockSizeMax / sizeof zeros; ++i)
        zeroCheck = uint32_t(crc32(zeroCheck, zeros, sizeof zeros));
    const uint32_t fullStored = uint32_t(SolidBlockSizeMax + 3 * (SolidBlockSizeMax / sizeof zeros) + 1);
    std::vector<SolidBlock> blocks(fullBlocks, SolidBlock{SolidBlockSizeMax, fullStored, zeroCheck, 0, 0});
    blocks.push_back({uint32_t(last.size()), uint32_t(lastStream.size()), crcOf(last.data(), last.size()), 0, 0});
    SolidFile files[2] = {};
    strcpy(files[0].relativeName, "zeros.bin");
    files[0].size = ZerosSize;
    strcpy(files[1].relativeName, tail.name.c_str());
    files[1].size = tail.content.size();

    SetupData header;
    testIdentity(header);
    TestPackage package;
    package.header = &header;
    package.declaresRegistrations = true;
    std::string scratch = freshFolder("solid-large");
    std::string setupPath = scratch + "\\setup.exe";
    ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(package)));
    FILE* file = fopen(setupPath.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    bool written = writeSolidIndex(file, blocks.data(), uint32_t(blocks.size()), files, 2);
    uint64_t blocksStart = written ? uint64_t(_ftelli64(file)) : 0;
    for (uint32_t b = 0; written && b < fullBlocks; ++b) {
        for (uint32_t chunk = 0; written && chunk < SolidBlockSizeMax / sizeof zeros; ++chunk) {
            const unsigned char head[3] = {static_cast<unsigned char>(chunk == 0 ? 1 : 2), 0xFF, 0xFF};
            written = fwrite(head, 1, 3, file) == 3 && fwrite(zeros, 1, sizeof zeros, file) == sizeof zeros;
        }
        written = written && fputc(0, file) == 0;
    }
    written = written && fwrite(lastStream.data(), 1, lastStream.size(), file) == lastStream.size();
    EXPECT_EQ(fclose(file), 0);
    ASSERT_TRUE(written);
    bool straddles = false;
    for (uint32_t b = 0; b < fullBlocks; ++b) {
        uint64_t start = blocksStart + uint64_t(b) * fullStored;
        straddles = straddles || (start < (2ull << 30) && start + fullStored > (2ull << 30));
    }
    EXPECT_TRUE(straddles) << "a block's stream runs across the 2 GiB mark";

    std::string folder = scratch + "\\Target";
    Messages messages = runSetupRecorded(setupPath, folder);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "Completed") << describe(messages);
    EXPECT_EQ(fileOf(folder + "\\Data\\tail.bin"), tail.content);
    FILE* installed = fopen((folder + "\\zeros.bin").c_str(), "rb");
    ASSERT_NE(installed, nullptr);
    static unsigned char block[1 << 16];
    uint64_t total = 0;
    bool allZeros = true;
    for (size_t got; allZeros && (got = fread(block, 1, sizeof block, installed)) > 0; total += got)
        allZeros = std::all_of(block, block + got, [](unsigned char c) { return c == 0; });
    fclose(installed);
    EXPECT_TRUE(allZeros);
    EXPECT_EQ(total, ZerosSize);
    removeTree(scratch);
}
