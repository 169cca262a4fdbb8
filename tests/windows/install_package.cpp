#include "install_package.h"
#include "solid_blocks.h"
#include <zlib.h>
#include <cstdio>
#include "app/system_hash.h"
#include "format/package_format.h"
#include "format/payload_seal.h"
#include "format/registrations.h"
#include "test_support.h"

namespace {

void fillList(ShortcutList& list, const std::vector<ShortcutEntry>& entries)
{
    for (const ShortcutEntry& entry : entries) {
        ShortcutNode* node = appendNode(list);
        copyField(node->shortcut.name, entry.name.c_str());
        copyField(node->shortcut.target, entry.target.c_str());
    }
}

bool writePackedFiles(FILE* file, const std::vector<PackedEntry>& files)
{
    if (!writeFileCount(file, static_cast<uint32_t>(files.size())))
        return false;
    for (const PackedEntry& entry : files) {
        uLongf size = compressBound(static_cast<uLong>(entry.content.size()));
        Bytes stream(size);
        if (compress2(stream.data(), &size, entry.content.data(), static_cast<uLong>(entry.content.size()), 9) !=
            Z_OK)
            return false;
        stream.resize(size);
        if (entry.damaged)
            stream[stream.size() / 2] ^= 0x5A;
        if (!writePackedFileHeader(file, entry.name.c_str(), static_cast<uint32_t>(stream.size())) ||
            fwrite(stream.data(), 1, stream.size(), file) != stream.size())
            return false;
    }
    return true;
}

Bytes bytesOfTempFile(FILE* file)
{
    Bytes bytes;
    long size = ftell(file);
    bytes.resize(size);
    rewind(file);
    if (size && fread(bytes.data(), 1, size, file) != static_cast<size_t>(size))
        bytes.clear();
    fclose(file);
    return bytes;
}

}  // namespace

void testIdentity(SetupData& data)
{
    copyField(data.productName, "Vorlix Test");
    copyField(data.productVersion, "2.1.7");
    copyField(data.folderName, "Vorlix Test Folder");
    copyField(data.displayName, "Vorlix Test 2.1");
    copyField(data.mainExe, "vxclass.exe");
    copyField(data.publisher, "Vorlix Testers");
    copyField(data.urlInfoAbout, "http://about.vorlix.example/");
    copyField(data.displayVersion, "2.1 (build 7)");
    copyField(data.contact, "contact@vorlix.example");
    copyField(data.helpLink, "http://help.vorlix.example/");
    copyField(data.helpTelephone, "+1 555 0199");
    copyField(data.readme, "ReadMe.txt");
    copyField(data.urlUpdateInfo, "http://update.vorlix.example/");
    copyField(data.productId, "{0D9E2B71-4C3A-4F6E-8B15-7A2C9E4D1F33}");
    copyField(data.comments, "Comments of the test product, longer than forty characters to fill their field.");
    data.requiredSpace = 1 << 20;
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Bytes noiseBytes(size_t size, uint32_t seed)
{
    Bytes bytes(size);
    for (uint8_t& byte : bytes) {
        seed = seed * 1664525u + 1013904223u;
        byte = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

Bytes packageBytes(const TestPackage& package)
{
    SetupData lists = *package.header;
    lists.groupShortcuts = {};
    lists.startMenuShortcuts = {};
    lists.desktopShortcuts = {};
    lists.quickLaunchShortcuts = {};
    copyField(lists.programGroup, package.programGroup.c_str());
    fillList(lists.groupShortcuts, package.group);
    fillList(lists.startMenuShortcuts, package.startMenu);
    fillList(lists.desktopShortcuts, package.desktop);
    fillList(lists.quickLaunchShortcuts, package.quickLaunch);
    RegistrationList registrations = {};
    for (const Registration& entry : package.registrations)
        appendNode(registrations)->entry = entry;
    FILE* file = tmpfile();
    bool solid = package.solidBlockSize != 0;
    bool written = file && writePackageHeader(file, lists) && writePackageLists(file, lists) &&
                   writePackedFiles(file, solid ? std::vector<PackedEntry>() : package.files) &&
                   (!package.declaresRegistrations || writeRegistrations(file, registrations));
    if (written && solid) {
        Bytes area = solidAreaBytes(package.files, package.solidBlockSize);
        written = fwrite(area.data(), 1, area.size(), file) == area.size();
    }
    releaseNodes(registrations);
    releaseNodes(lists.groupShortcuts);
    releaseNodes(lists.startMenuShortcuts);
    releaseNodes(lists.desktopShortcuts);
    releaseNodes(lists.quickLaunchShortcuts);
    if (!written) {
        if (file)
            fclose(file);
        return Bytes();
    }
    return bytesOfTempFile(file);
}

Bytes testIdentityLists()
{
    SetupData header;
    testIdentity(header);
    TestPackage package;
    package.header = &header;
    Bytes lists = packageBytes(package);
    lists.resize(lists.size() - 4);
    return lists;
}

Bytes solidAreaBytes(const std::vector<PackedEntry>& files, size_t blockSize)
{
    std::vector<SolidTestFile> solid;
    for (const PackedEntry& entry : files)
        solid.push_back({entry.name, entry.content});
    SolidTestArea area = solidTestArea(solid, blockSize);
    uint64_t position = 0;
    for (const PackedEntry& entry : files) {
        if (entry.damaged && !entry.content.empty()) {
            // The file's first byte in the stored data, behind the headers of
            // its 64 KiB chunk and the ones before it.
            size_t block = size_t(position / blockSize);
            size_t inBlock = size_t(position % blockSize);
            size_t streamStart = 0;
            for (size_t b = 0; b < block; ++b)
                streamStart += area.storedSizes[b];
            area.blocks[streamStart + 3 * (inBlock / 65536 + 1) + inBlock] ^= 0x5A;
        }
        position += entry.content.size();
    }
    return area.bytes();
}

Bytes fileAreaBytes(const std::vector<PackedEntry>& files)
{
    FILE* file = tmpfile();
    if (!file || !writePackedFiles(file, files)) {
        if (file)
            fclose(file);
        return Bytes();
    }
    return bytesOfTempFile(file);
}

bool writeSetupFile(const std::string& path, const Bytes& package)
{
    if (!writePatchedStub(path, SetupMarker))
        return false;
    FILE* file = fopen(path.c_str(), "ab");
    if (!file)
        return false;
    bool written = package.empty() || fwrite(package.data(), 1, package.size(), file) == package.size();
    return fclose(file) == 0 && written;
}

bool sealSetupFile(const std::string& path)
{
    Bytes stub;
    if (!readFileBytes(stubPath(), stub))
        return false;
    int64_t slot = findSlot(stub.data(), stub.size(), SetupMarker);
    FILE* file = fopen(path.c_str(), "r+b");
    if (!file)
        return false;
    bool sealed = slot >= 0 && sealPayload(file, uint64_t(slot), stub.size(), hashFileRange);
    return fclose(file) == 0 && sealed;
}

bool appendStoredZeros(FILE* file, const char* name, uint32_t size)
{
    const uint32_t BlockSize = 65535;
    uint32_t blocks = size == 0 ? 1 : (size + BlockSize - 1) / BlockSize;
    uint64_t streamSize = 2 + 5ull * blocks + size + 4;
    if (streamSize > INT32_MAX || !writePackedFileHeader(file, name, static_cast<uint32_t>(streamSize)))
        return false;
    static const unsigned char zeros[BlockSize] = {};
    const unsigned char zlibHeader[2] = {0x78, 0x01};
    bool written = fwrite(zlibHeader, 1, 2, file) == 2;
    uLong check = adler32(0, Z_NULL, 0);
    for (uint32_t left = size, i = 0; written && i < blocks; ++i) {
        uint16_t length = static_cast<uint16_t>(left < BlockSize ? left : BlockSize);
        left -= length;
        uint16_t complement = static_cast<uint16_t>(~length);
        // BFINAL on the last block, BTYPE 00 (stored), then LEN and NLEN.
        const unsigned char blockHeader[5] = {static_cast<unsigned char>(i + 1 == blocks ? 1 : 0),
                                              static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8),
                                              static_cast<unsigned char>(complement),
                                              static_cast<unsigned char>(complement >> 8)};
        written = fwrite(blockHeader, 1, 5, file) == 5 && fwrite(zeros, 1, length, file) == length;
        check = adler32(check, zeros, length);
    }
    const unsigned char trailer[4] = {static_cast<unsigned char>(check >> 24), static_cast<unsigned char>(check >> 16),
                                      static_cast<unsigned char>(check >> 8), static_cast<unsigned char>(check)};
    return written && fwrite(trailer, 1, 4, file) == 4;
}
