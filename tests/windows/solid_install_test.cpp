// The solid layout installed by the real stub under Wine: files from blocks
// decoded on threads, written in index order with the same host messages,
// files and uninstall record as the zlib layout; damage in the index, a block
// or its check refused with the codes a damaged stream gets.
#include <gtest/gtest.h>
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

std::string describe(const Messages& messages)
{
    std::string text;
    for (const HostMessage& message : messages) {
        char code[16];
        snprintf(code, sizeof code, "0x%05X ", message.code);
        text += code + message.text + "\n";
    }
    return text;
}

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
