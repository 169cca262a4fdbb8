// The stub's side of the setup package and of Uninstall.exe: readSetupPackage
// on a real module file with its license resource and the Programs folder
// lookup, and the uninstaller written and read back through real files.
#include <gtest/gtest.h>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "app/setup_state.h"
#include "format/package_format.h"
#include "format/payload_seal.h"
#include "format/uninstall_record.h"
#include "list_texts.h"
#include "package/package_reader.h"
#include "package/uninstaller.h"
#include "test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Strings = std::vector<std::string>;

const WORD ResourceLanguage = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

void addShortcut(ShortcutList& list, const char* name, const char* target)
{
    ShortcutNode* node = appendNode(list);
    copyField(node->shortcut.name, name);
    copyField(node->shortcut.target, target);
}

void identity(SetupData& data)
{
    copyField(data.productName, "Vorlix Classroom");
    copyField(data.productVersion, "2.0");
    copyField(data.folderName, "Vorlix Classroom");
    copyField(data.mainExe, "vxplayer.exe");
    copyField(data.productId, "{6B2C1F0E-5A43-4D8B-9F1E-2C7D3A9B4E10}");
    copyField(data.comments, "Classroom player");
    data.requiredSpace = 3 << 20;
}

// The header and lists of data, then an empty file area.
Bytes packageOf(const SetupData& data, const std::string& scratch)
{
    std::string path = scratch + "\\package.bin";
    FILE* file = fopen(path.c_str(), "wb");
    bool written = file && writePackageHeader(file, data) && writePackageLists(file, data) && writeFileCount(file, 0);
    if (file)
        fclose(file);
    Bytes bytes;
    EXPECT_TRUE(written && readFileBytes(path, bytes));
    return bytes;
}

// A copy of the image module with its own license (none: the resource removed)
// and the package behind it, loaded as the running instance with the slot's
// stub size set to the module's size.
struct Image {
    HMODULE module = nullptr;
    uint32_t stubSize = 0;
};

bool loadImage(const std::string& path, const Bytes* license, const Bytes& package, Image& image)
{
    if (!CopyFileA((binFolder() + "package_image.dll").c_str(), path.c_str(), FALSE))
        return false;
    // Without a license the module keeps no resources at all.
    HANDLE update = BeginUpdateResourceA(path.c_str(), license == nullptr);
    if (!update)
        return false;
    if (license && !UpdateResourceA(update, "TEXT", MAKEINTRESOURCEA(150), ResourceLanguage,
                                    const_cast<uint8_t*>(license->data()), static_cast<DWORD>(license->size())))
        return false;
    if (!EndUpdateResourceA(update, FALSE))
        return false;
    Bytes bytes;
    if (!readFileBytes(path, bytes))
        return false;
    image.stubSize = static_cast<uint32_t>(bytes.size());
    bytes.insert(bytes.end(), package.begin(), package.end());
    if (!writeFileBytes(path, bytes))
        return false;
    image.module = LoadLibraryA(path.c_str());
    if (!image.module)
        return false;
    setup.instance = image.module;
    patchSlot.stubSize = image.stubSize;
    return true;
}

void unloadImage(Image& image)
{
    if (image.module)
        FreeLibrary(image.module);
    image.module = nullptr;
}

Bytes textBytes(const std::string& text)
{
    return Bytes(text.begin(), text.end());
}

Strings namesOf(const ShortcutList& list)
{
    Strings names;
    for (const ShortcutNode* node = list.head; node; node = node->next)
        names.push_back(std::string(node->shortcut.name) + "|" + node->shortcut.target);
    return names;
}

Strings groupsOf(const GroupList& list)
{
    Strings names;
    for (const GroupEntry* node = list.head; node; node = node->next)
        names.push_back(node->name);
    return names;
}

bool contains(const Strings& list, const std::string& item)
{
    for (const std::string& entry : list)
        if (entry == item)
            return true;
    return false;
}

std::string environment(const char* name)
{
    char value[MAX_PATH] = "";
    GetEnvironmentVariableA(name, value, sizeof value);
    return value;
}

TEST(PackageReader, LicenseComesFromTheImagesTextResource)
{
    struct Case {
        const char* what;
        bool present;
        Bytes license;
        std::string expected;
    };
    std::string text = "License terms of the product.\r\nSecond line.\r\n";
    const Case cases[] = {
        {"plain text", true, textBytes(text), text},
        {"one byte without terminator", true, Bytes{'L'}, "L"},
        {"text ending at its first NUL", true, Bytes{'F', 'i', 'r', 's', 't', 0, 'h', 'i', 'd'}, "First"},
        {"text longer than the field", true, Bytes(5000, 'l'), std::string(LicenseWidth - 1, 'l')},
        {"no license resource", false, Bytes(), ""},
    };
    std::string scratch = freshFolder("license");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetSetupState();
        SetupData data;
        identity(data);
        addShortcut(data.startMenuShortcuts, "Vorlix Player", "vxplayer.exe");
        Bytes package = packageOf(data, scratch);
        releaseSetupLists(data);

        Image image;
        std::string path = scratch + "\\image" + std::to_string(index++) + ".dll";
        ASSERT_TRUE(loadImage(path, c.present ? &c.license : nullptr, package, image));
        EXPECT_EQ(loadLicenseText(), c.present);
        EXPECT_EQ(std::string(setup.licenseText), c.expected);

        resetSetupState();
        setup.instance = image.module;
        EXPECT_EQ(readSetupPackage(), c.present);
        EXPECT_STREQ(setup.productName, "Vorlix Classroom");
        EXPECT_EQ(setup.requiredSpace, 3 << 20);
        EXPECT_EQ(namesOf(setup.startMenuShortcuts), Strings{"Vorlix Player|vxplayer.exe"});
        EXPECT_EQ(setup.fileAreaOffset, int32_t(image.stubSize + 964 + 4 + 204 + 4 + 4));
        EXPECT_EQ(std::string(setup.licenseText), c.expected);
        // No program group: the Programs folder is not looked up.
        EXPECT_STREQ(setup.programsFolder, "");
        EXPECT_EQ(setup.existingGroups.head, nullptr);
        unloadImage(image);
    }
}

TEST(PackageReader, ProgramGroupsComeFromTheAllUsersOrTheUsersProgramsFolder)
{
    const std::string common = "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\";
    const std::string user = environment("APPDATA") + "\\Microsoft\\Windows\\Start Menu\\Programs\\";
    ASSERT_NE(user, "\\Microsoft\\Windows\\Start Menu\\Programs\\");
    CreateDirectoryA((common + "Common Group").c_str(), nullptr);
    CreateDirectoryA((common + "Hidden Common").c_str(), nullptr);
    SetFileAttributesA((common + "Hidden Common").c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN);
    CreateDirectoryA((user + "User Group").c_str(), nullptr);

    struct Case {
        uint8_t ntFamily;
        std::string folder;
        const char* present;
        const char* absent;
    };
    const Case cases[] = {
        {1, common, "Common Group", "User Group"},
        {0, user, "User Group", "Common Group"},
    };
    std::string scratch = freshFolder("groups");
    SetupData data;
    identity(data);
    copyField(data.programGroup, "Vorlix\\Classroom");
    addShortcut(data.groupShortcuts, "Vorlix Player", "vxplayer.exe");
    addShortcut(data.groupShortcuts, "Read me", "readme.txt");
    Bytes package = packageOf(data, scratch);
    releaseSetupLists(data);
    Bytes license = textBytes("terms");
    Image image;
    ASSERT_TRUE(loadImage(scratch + "\\image.dll", &license, package, image));

    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        resetSetupState();
        setup.instance = image.module;
        setup.ntFamily = c.ntFamily;
        ASSERT_TRUE(readSetupPackage());
        EXPECT_EQ(std::string(setup.programsFolder), c.folder);
        Strings groups = groupsOf(setup.existingGroups);
        EXPECT_TRUE(contains(groups, c.present));
        EXPECT_FALSE(contains(groups, c.absent));
        EXPECT_FALSE(contains(groups, "Hidden Common"));
        EXPECT_STREQ(setup.programGroup, "Vorlix\\Classroom");
        EXPECT_TRUE(setup.createGroupLinks);
        EXPECT_EQ(namesOf(setup.groupShortcuts),
                  (Strings{"Vorlix Player|vxplayer.exe", "Read me|readme.txt",
                           "Uninstall  Vorlix Classroom|Uninstall.exe"}));
        EXPECT_EQ(setup.fileAreaOffset, int32_t(image.stubSize + 964 + 40 + 404 + 12));
    }
    unloadImage(image);
}

TEST(PackageReader, RefusesAPackageThatIsCutOrBeyondTheFile)
{
    std::string scratch = freshFolder("refused");
    SetupData data;
    identity(data);
    addShortcut(data.desktopShortcuts, "Vorlix Player", "vxplayer.exe");
    Bytes package = packageOf(data, scratch);
    releaseSetupLists(data);
    Bytes license = textBytes("terms");

    struct Case {
        const char* what;
        size_t packageLength;
        uint32_t stubSizeAfter;  // added to the module's size
    };
    const Case cases[] = {
        {"cut inside the header", 500, 0},
        {"cut inside the desktop list", 964 + 4 + 4 + 4 + 100, 0},
        {"stub size beyond the file", package.size(), static_cast<uint32_t>(package.size()) + 100},
        {"whole package", package.size(), 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        resetSetupState();
        Image image;
        Bytes cut(package.begin(), package.begin() + c.packageLength);
        ASSERT_TRUE(loadImage(scratch + "\\image" + std::to_string(index++) + ".dll", &license, cut, image));
        patchSlot.stubSize = image.stubSize + c.stubSizeAfter;
        EXPECT_EQ(readSetupPackage(), c.packageLength == package.size() && c.stubSizeAfter == 0);
        unloadImage(image);
    }
}

// The install's results as the install worker leaves them.
void installResults(const std::string& installDir)
{
    resetSetupState();
    identity(setup);
    copyField(setup.installDir, installDir.c_str());
    const char* files[] = {"vxplayer.exe", "readme.txt", "bin\\vxboard.exe"};
    for (const char* name : files)
        copyField(appendNode(setup.installedFiles)->name, name);
    setup.fileCount = 3;
    copyField(setup.programsFolder, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vorlix");
    struct {
        LinkList* list;
        const char* path;
    } links[] = {
        {&setup.groupLinks, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vorlix\\Vorlix Player.lnk"},
        {&setup.groupLinks, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vorlix\\Uninstall  Vorlix Classroom.lnk"},
        {&setup.desktopLinks, "C:\\users\\Public\\Desktop\\Vorlix Player.lnk"},
        {&setup.quickLaunchLinks, "C:\\users\\root\\AppData\\Roaming\\Microsoft\\Internet Explorer\\Quick Launch\\Vorlix Player.lnk"},
    };
    for (const auto& link : links) {
        copyField(appendNode(link.list->nodes)->path, link.path);
        ++link.list->count;
    }
}

// The file offset of the first aligned 78 56 34 12, found apart from the code under test.
size_t slotOffset(const Bytes& image)
{
    const uint8_t marker[] = {0x78, 0x56, 0x34, 0x12};
    for (size_t offset = 0; offset + 8 <= image.size(); offset += 4)
        if (memcmp(&image[offset], marker, 4) == 0)
            return offset;
    return image.size();
}

// Writes Uninstall.exe into folder from the built stub; returns the stub's bytes as built.
Bytes writeFromStub(const std::string& path, bool* written)
{
    Bytes stub;
    EXPECT_TRUE(readFileBytes(stubPath(), stub));
    Bytes buffer = stub;
    patchSlot.stubSize = static_cast<uint32_t>(stub.size());
    *written = writeUninstaller(path.c_str(), buffer.data(), static_cast<uint32_t>(buffer.size()));
    return stub;
}

TEST(Uninstaller, WritesThePatchedStubAndTheRecordThatReadsBack)
{
    std::string folder = freshFolder("Vorlix Classroom");
    installResults(folder + "\\");
    bool written = false;
    Bytes stub = writeFromStub(folder + "\\Uninstall.exe", &written);
    ASSERT_TRUE(written);

    Bytes file;
    ASSERT_TRUE(readFileBytes(folder + "\\Uninstall.exe", file));
    size_t recordSize = 424 + 3 * 100 + 16 + 260 + 4 * 260;
    // Behind the record the registrations the install runs: none in this state.
    size_t extensionSize = 16;
    ASSERT_EQ(file.size(), stub.size() + recordSize + extensionSize);
    size_t slot = slotOffset(stub);
    ASSERT_LT(slot, stub.size());
    Bytes expectedStub = stub;
    uint32_t size = static_cast<uint32_t>(stub.size());
    const uint8_t patched[] = {0x21, 0x43, 0x65, 0x87, uint8_t(size), uint8_t(size >> 8), uint8_t(size >> 16),
                               uint8_t(size >> 24)};
    memcpy(&expectedStub[slot], patched, sizeof patched);
    // The stub as linked carries the CheckSum of its own bytes; the uninstaller
    // gets the one of its own, as the system computes it.
    EXPECT_TRUE(startsWithStubAndOwnChecksum(folder + "\\Uninstall.exe", expectedStub));
    // The recorded folder has no trailing backslash.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&file[stub.size() + 160])), folder);

    // Read back as the uninstall wizard does, for the folder of its command line.
    struct Case {
        std::string installDir;
        bool accepted;
    };
    std::string other = freshFolder("Elsewhere");
    CopyFileA((folder + "\\Uninstall.exe").c_str(), (other + "\\Uninstall.exe").c_str(), FALSE);
    std::string empty = freshFolder("Empty");
    std::string upper = folder;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    const Case cases[] = {
        {folder, true},
        {upper, true},
        {other, false},
        {empty, false},
        {folder + "\\", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.installDir);
        resetSetupState();
        copyField(setup.installDir, c.installDir.c_str());
        setup.fileCount = 7;
        patchSlot.stubSize = static_cast<uint32_t>(stub.size());
        ASSERT_EQ(readUninstallRecord(), c.accepted);
        if (!c.accepted)
            continue;
        EXPECT_STREQ(setup.productName, "Vorlix Classroom");
        EXPECT_STREQ(setup.productVersion, "2.0");
        EXPECT_STREQ(setup.mainExe, "vxplayer.exe");
        EXPECT_STREQ(setup.productId, "{6B2C1F0E-5A43-4D8B-9F1E-2C7D3A9B4E10}");
        EXPECT_EQ(std::string(setup.installDir), c.installDir);
        EXPECT_EQ(setup.fileCount, 7);
        EXPECT_EQ(fileNamesOf(setup.installedFiles), (Strings{"vxplayer.exe", "readme.txt", "bin\\vxboard.exe"}));
        EXPECT_STREQ(setup.programsFolder, "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Vorlix");
        EXPECT_EQ(linkPathsOf(setup.groupLinks).size(), 2u);
        EXPECT_EQ(setup.groupLinks.count, 2u);
        EXPECT_EQ(setup.startMenuLinks.count, 0u);
        EXPECT_EQ(linkPathsOf(setup.desktopLinks), Strings{"C:\\users\\Public\\Desktop\\Vorlix Player.lnk"});
        EXPECT_EQ(setup.quickLaunchLinks.count, 1u);
    }
}

TEST(Uninstaller, DriveRootIsRecordedAsTheBareDrive)
{
    installResults("C:\\");
    bool written = false;
    Bytes stub = writeFromStub("C:\\Uninstall.exe", &written);
    ASSERT_TRUE(written);
    resetSetupState();
    copyField(setup.installDir, "C:");
    patchSlot.stubSize = static_cast<uint32_t>(stub.size());
    EXPECT_TRUE(readUninstallRecord());
    EXPECT_EQ(fileNamesOf(setup.installedFiles).size(), 3u);
    DeleteFileA("C:\\Uninstall.exe");
}

bool noSystemHash()
{
    return false;
}

// MoveFileExA as the Windows 95 family has it.
BOOL WINAPI moveFileExNotImplemented(LPCSTR, LPCSTR, DWORD)
{
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}

// Without a system SHA-256 (Windows 98 to XP before its third service pack)
// the uninstaller is written unsealed; without MoveFileExA (the Windows 95
// family) it takes the place of an earlier one by delete and rename, and
// where the earlier one cannot go, the write fails and leaves it as it was.
TEST(Uninstaller, WrittenWithoutASystemHashOrMoveFileEx)
{
    struct Case {
        const char* what;
        bool hash;
        bool moveFileEx;
        bool earlier;      // an earlier Uninstall.exe is there
        bool earlierHeld;  // and open, so that it cannot be deleted
        bool written;
    };
    const Case cases[] = {
        {"both there, over an earlier one", true, true, true, false, true},
        {"no system hash", false, true, false, false, true},
        {"no MoveFileExA, over an earlier one", true, false, true, false, true},
        {"neither, no earlier one", false, false, false, false, true},
        {"no MoveFileExA, the earlier one held", false, false, true, true, false},
    };
    const UninstallerSystemCalls systemCalls = uninstallerSystemCalls;
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = freshFolder("Calls " + std::to_string(++index));
        std::string path = folder + "\\Uninstall.exe";
        const Bytes earlier = textBytes("an earlier uninstaller");
        if (c.earlier) {
            ASSERT_TRUE(writeFileBytes(path, earlier));
        }
        HANDLE held = c.earlierHeld ? CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                  OPEN_EXISTING, 0, nullptr)
                                    : INVALID_HANDLE_VALUE;
        installResults(folder + "\\");
        uninstallerSystemCalls.hashAvailable = c.hash ? systemCalls.hashAvailable : noSystemHash;
        uninstallerSystemCalls.moveFileEx = c.moveFileEx ? systemCalls.moveFileEx : moveFileExNotImplemented;
        bool written = false;
        Bytes stub = writeFromStub(path, &written);
        uninstallerSystemCalls = systemCalls;
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        EXPECT_EQ(written, c.written);
        EXPECT_FALSE(fileExists(folder + "\\Uninstall.exe.part"));
        Bytes file;
        ASSERT_TRUE(readFileBytes(path, file));
        if (!c.written) {
            EXPECT_EQ(file, earlier);
            continue;
        }
        ASSERT_GT(file.size(), stub.size());
        size_t slot = slotOffset(stub);
        PayloadSeal seal = sealInSlot(&file[slot]);
        EXPECT_EQ(sealIsEmpty(seal), !c.hash);
        if (c.hash) {
            EXPECT_EQ(seal.length, file.size() - stub.size());
        }
        resetSetupState();
        copyField(setup.installDir, folder.c_str());
        patchSlot.stubSize = static_cast<uint32_t>(stub.size());
        EXPECT_TRUE(readUninstallRecord());
        EXPECT_EQ(fileNamesOf(setup.installedFiles).size(), 3u);
    }
}

TEST(Uninstaller, WriteFailsWhenTheFileCannotBeCreatedOrTheListsDisagree)
{
    std::string folder = freshFolder("Refused");
    struct Case {
        const char* what;
        std::string path;
        int32_t fileCount;
    };
    const Case cases[] = {
        {"folder missing", folder + "\\missing\\Uninstall.exe", 3},
        {"file count above the installed files", folder + "\\Uninstall.exe", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        installResults(folder + "\\");
        setup.fileCount = c.fileCount;
        bool written = true;
        writeFromStub(c.path, &written);
        EXPECT_FALSE(written);
    }
}

}  // namespace
