// The unattended install, end to end: the real stub under Wine with a setup
// package behind it, a host window recording its messages, and what landed
// on disk, in links and in the registry read back through the system.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "automation.h"
#include "format/package_format.h"
#include "format/registrations.h"
#include "format/uninstall_record.h"
#include "install_package.h"
#include "list_texts.h"
#include "test_support.h"
#include "wizard/destination_page.h"

namespace {

const char MarkerKey[] = "Software\\Vorlix\\FixtureMarkers";
const char SampleGrabberClass[] = "{C1F400A0-3F08-11D3-9F0B-006008039E37}";
const char FolderFailedFormat[] =
    "Create folder \"%s\" failed!\n\nA filename can't have a long name, or contain any of the following "
    "characters:\n\n  \\/:*?\"\"<>|\n\nPlease select the folder over again.";

using Messages = std::vector<HostMessage>;

std::string specialFolder(int csidl)
{
    char path[MAX_PATH] = "";
    EXPECT_TRUE(getSpecialFolderPath(path, csidl));
    return path;
}

Bytes fileOf(const std::string& path)
{
    Bytes bytes;
    EXPECT_TRUE(readFileBytes(path, bytes)) << path;
    return bytes;
}

Bytes moduleBytes(const char* name)
{
    return fileOf(binFolder() + name);
}

std::string lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return text;
}

const Messages checksPassed = {
    {0x10000, "Checking Operating System Version..."},
    {0x20000, "Checking Internet Explorer Version..."},
    {0x30000, "Checking Configuration..."},
};

bool readLink(const std::string& linkPath, std::string& target, std::string& workingFolder)
{
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return false;
    IPersistFile* file = nullptr;
    bool read = false;
    if (SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        WCHAR wide[MAX_PATH];
        MultiByteToWideChar(CP_ACP, 0, linkPath.c_str(), -1, wide, MAX_PATH);
        if (SUCCEEDED(file->Load(wide, STGM_READ))) {
            char path[MAX_PATH] = "";
            char folder[MAX_PATH] = "";
            read = SUCCEEDED(link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
                   SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH));
            target = path;
            workingFolder = folder;
        }
        file->Release();
    }
    link->Release();
    return read;
}

bool readRegistryBytes(HKEY root, const char* key, const char* name, Bytes& value, DWORD& type)
{
    HKEY handle;
    if (RegOpenKeyExA(root, key, 0, KEY_QUERY_VALUE, &handle) != ERROR_SUCCESS)
        return false;
    BYTE data[1024];
    DWORD size = sizeof data;
    LONG result = RegQueryValueExA(handle, name, nullptr, &type, data, &size);
    RegCloseKey(handle);
    if (result != ERROR_SUCCESS)
        return false;
    value.assign(data, data + size);
    return true;
}

// A REG_SZ value whose stored length counts exactly one terminating NUL.
void expectText(HKEY root, const std::string& key, const char* name, const std::string& expected)
{
    Bytes value;
    DWORD type = 0;
    ASSERT_TRUE(readRegistryBytes(root, key.c_str(), name, value, type)) << key << " " << (name ? name : "(default)");
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ)) << key << " " << (name ? name : "(default)");
    std::string text(value.begin(), value.end());
    EXPECT_EQ(text, expected + std::string(1, '\0')) << key << " " << (name ? name : "(default)");
}

std::string marker(const char* name)
{
    std::string value;
    readRegistryString(HKEY_LOCAL_MACHINE, MarkerKey, name, value);
    return value;
}

void put32(Bytes& bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

void putTag(Bytes& bytes, size_t offset, const char* tag)
{
    memcpy(&bytes[offset], tag, 4);
}

// The Sample Grabber's filter description, written out from its layout.
Bytes expectedFilterData()
{
    Bytes data(112, 0);
    put32(data, 0, 2);
    put32(data, 4, 0x00200000);
    put32(data, 8, 2);
    const size_t pins[2] = {16, 56};
    const char* pinTags[2] = {"0pi3", "1pi3"};
    for (int pin = 0; pin < 2; ++pin) {
        size_t at = pins[pin];
        putTag(data, at, pinTags[pin]);
        put32(data, at + 4, pin == 0 ? 0 : 8);
        put32(data, at + 12, 1);
        putTag(data, at + 24, "0ty3");
        put32(data, at + 32, 96);
        put32(data, at + 36, 96);
    }
    return data;
}

struct FullRun {
    SetupData header;
    TestPackage package;
    std::string folder;  // as given on the command line, without trailing backslash
    std::string dir;     // with it
    std::string setupPath;
};

void addModule(TestPackage& package, const char* name, const char* builtAs = nullptr)
{
    package.files.push_back({name, moduleBytes(builtAs ? builtAs : name)});
}

}  // namespace

TEST(UnattendedInstall, FullRunReportsEveryStepAndLeavesFilesLinksRegistryAndComponents)
{
    CoInitialize(nullptr);
    FullRun run;
    testIdentity(run.header);
    TestPackage& package = run.package;
    package.header = &run.header;
    package.programGroup = "Vorlix Test Group";
    package.group = {{"Classroom", "vxclass.exe"}};
    package.startMenu = {{"Classroom Start", "vxclass.exe"}};
    package.desktop = {{"Classroom Desktop", "docs\\guide\\deep.txt"}};
    package.quickLaunch = {{"Classroom Quick", "vxclass.exe"}};
    package.files = {
        {"vxclass.exe", textBytes("main program of the test product")},
        {"ReadMe.txt", textBytes("read me\r\n")},
        {"docs\\guide\\deep.txt", textBytes("two folders down")},
        {"docs\\guide\\second.txt", textBytes("same folder")},
        {"empty.dat", Bytes()},
        {"media\\big.bin", noiseBytes(64 * 1024, 7)},
    };
    addModule(package, "qedit.dll");
    addModule(package, "vxproxy.ocx");
    addModule(package, "vximage.dll");
    addModule(package, "vxgrabber.ax");
    addModule(package, "vxprinst.dll");
    addModule(package, "vxplayer.exe");

    std::string scratch = freshFolder("full");
    run.folder = scratch + "\\Level1\\Target";
    run.dir = run.folder + "\\";
    run.setupPath = scratch + "\\setup.exe";
    Bytes packageData = packageBytes(package);
    ASSERT_FALSE(packageData.empty());
    ASSERT_TRUE(writeSetupFile(run.setupPath, packageData));
    Bytes stub = fileOf(stubPath());

    // The Quick Launch folder does not exist in a new prefix; here it does.
    std::string quickLaunch = specialFolder(CSIDL_APPDATA) + "\\Microsoft\\Internet Explorer\\Quick Launch";
    ASSERT_NE(createDirectoryChain((quickLaunch + "\\").c_str(), 0, nullptr, nullptr), 0);

    Messages messages = runSetupRecorded(run.setupPath, run.folder);

    std::string programs = specialFolder(CSIDL_COMMON_PROGRAMS);
    std::string groupFolder = programs + "\\Vorlix Test Group";
    std::vector<std::string> groupLinks = {groupFolder + "\\Classroom.lnk",
                                           groupFolder + "\\Uninstall  Vorlix Test.lnk"};
    std::string startLink = specialFolder(CSIDL_COMMON_STARTMENU) + "\\Classroom Start.lnk";
    std::string desktopLink = specialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Classroom Desktop.lnk";
    std::string quickLink = quickLaunch + "\\Classroom Quick.lnk";

    Messages expected = checksPassed;
    expected.push_back({0x50001, "Output folder: " + run.dir});
    for (const PackedEntry& file : package.files) {
        if (file.name == "docs\\guide\\deep.txt")
            expected.push_back({0x50002, "Create folder: " + run.dir + "docs\\guide\\"});
        if (file.name == "media\\big.bin")
            expected.push_back({0x50002, "Create folder: " + run.dir + "media\\"});
        expected.push_back({0x50003, "Copy file: " + run.dir + file.name});
    }
    for (const std::string& link : {groupLinks[0], groupLinks[1], startLink, desktopLink, quickLink})
        expected.push_back({0x50004, "Create shortcut: " + link});
    expected.push_back({0x50005, "Create uninstaller: " + run.dir + "Uninstall.exe"});
    expected.push_back({0x50006, "Add registry"});
    expected.push_back({0x50009, "Register components"});
    expected.push_back({0x00000, "Completed"});
    EXPECT_EQ(describe(messages), describe(expected));

    // Files, byte for byte; modules where their registration put them.
    std::string system = specialFolder(CSIDL_SYSTEM) + "\\";
    for (const PackedEntry& file : package.files) {
        std::string name = file.name;
        if (name == "vximage.dll" || name == "vxgrabber.ax") {
            EXPECT_FALSE(fileExists(run.dir + name)) << name << " is moved";
            EXPECT_EQ(fileOf(system + name), file.content) << name;
        } else if (name == "qedit.dll") {
            EXPECT_FALSE(fileExists(run.dir + name)) << "the system's own qedit.dll wins";
            EXPECT_NE(fileOf(system + name), file.content);
        } else {
            EXPECT_EQ(fileOf(run.dir + name), file.content) << name;
        }
    }
    EXPECT_EQ(fileOf(system + "vxproxy.ocx"), moduleBytes("vxproxy.ocx"));

    // Links: target and working folder as written.
    struct LinkCase {
        std::string link;
        std::string target;
    };
    const LinkCase links[] = {
        {groupLinks[0], run.dir + "vxclass.exe"},
        {groupLinks[1], run.dir + "Uninstall.exe"},
        {startLink, run.dir + "vxclass.exe"},
        {desktopLink, run.dir + "docs\\guide\\deep.txt"},
        {quickLink, run.dir + "vxclass.exe"},
    };
    for (const LinkCase& link : links) {
        std::string target;
        std::string workingFolder;
        ASSERT_TRUE(readLink(link.link, target, workingFolder)) << link.link;
        EXPECT_EQ(lower(target), lower(link.target)) << link.link;
        EXPECT_EQ(lower(workingFolder), lower(run.folder)) << link.link;
    }

    // The product key and the installed-programs entry, value by value.
    const std::string productKey = "Software\\Vorlix Test";
    expectText(HKEY_LOCAL_MACHINE, productKey, "InstallPath", run.folder);
    expectText(HKEY_LOCAL_MACHINE, productKey, "Exe", run.dir + "vxclass.exe");
    expectText(HKEY_LOCAL_MACHINE, productKey, "Version", "2.1.7");
    expectText(HKEY_LOCAL_MACHINE, productKey, "GUID", "{0D9E2B71-4C3A-4F6E-8B15-7A2C9E4D1F33}");
    const std::string entryKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorlix Test";
    const std::pair<const char*, std::string> entryValues[] = {
        {"DisplayName", "Vorlix Test 2.1"},
        {"UninstallString", "\"" + run.dir + "Uninstall.exe\""},
        {"DisplayIcon", run.dir + "vxclass.exe"},
        {"Publisher", "Vorlix Testers"},
        {"URLInfoAbout", "http://about.vorlix.example/"},
        {"DisplayVersion", "2.1 (build 7)"},
        {"Contact", "contact@vorlix.example"},
        {"HelpLink", "http://help.vorlix.example/"},
        {"HelpTelephone", "+1 555 0199"},
        {"Readme", "file://" + run.dir + "ReadMe.txt"},
        {"URLUpdateInfo", "http://update.vorlix.example/"},
        {"ProductID", "{0D9E2B71-4C3A-4F6E-8B15-7A2C9E4D1F33}"},
        {"Comments", run.header.comments},
    };
    for (const auto& value : entryValues)
        expectText(HKEY_LOCAL_MACHINE, entryKey, value.first, value.second);

    // Components: each module registered from the system folder, the printer
    // installer from the installation folder.
    EXPECT_EQ(lower(marker("vxproxy.ocx")), lower(system + "vxproxy.ocx"));
    EXPECT_EQ(lower(marker("vximage.dll")), lower(system + "vximage.dll"));
    EXPECT_EQ(lower(marker("vxgrabber.ax")), lower(system + "vxgrabber.ax"));
    EXPECT_EQ(lower(marker("vxprinst.dll")), lower(run.dir + "vxprinst.dll"));
    std::string classKey = std::string("CLSID\\") + SampleGrabberClass;
    expectText(HKEY_CLASSES_ROOT, classKey, nullptr, "Sample Grabber");
    expectText(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", nullptr, system.substr(0, system.size() - 1) + "\\qedit.dll");
    expectText(HKEY_CLASSES_ROOT, classKey + "\\InprocServer32", "ThreadingModel", "Both");
    std::string instanceKey = std::string("CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\") +
                              SampleGrabberClass;
    expectText(HKEY_CLASSES_ROOT, instanceKey, "CLSID", SampleGrabberClass);
    expectText(HKEY_CLASSES_ROOT, instanceKey, "FriendlyName", "SampleGrabber");
    Bytes filterData;
    DWORD type = 0;
    ASSERT_TRUE(readRegistryBytes(HKEY_CLASSES_ROOT, instanceKey.c_str(), "FilterData", filterData, type));
    EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
    EXPECT_EQ(filterData, expectedFilterData());
    struct TypeCase {
        const char* extension;
        const char* progId;
        const char* program;
    };
    const TypeCase types[] = {{".vxr", "Vorlix_vxr", "vxplayer.exe"},
                              {".vxw", "Vorlix_vxw", "vxboard.exe"},
                              {".vot", "Vorlix_vote", "vxpolledit.exe"}};
    for (const TypeCase& fileType : types) {
        expectText(HKEY_CLASSES_ROOT, fileType.extension, nullptr, fileType.progId);
        expectText(HKEY_CLASSES_ROOT, std::string(fileType.progId) + "\\DefaultIcon", nullptr,
                   run.dir + fileType.program + ",0");
        expectText(HKEY_CLASSES_ROOT, std::string(fileType.progId) + "\\Shell\\Open\\Command", nullptr,
                   "\"" + run.dir + fileType.program + "\" \"%1\"");
    }
    // The open command hands a document whose path holds blanks over as one argument.
    std::string command;
    ASSERT_TRUE(readRegistryString(HKEY_CLASSES_ROOT, "Vorlix_vxr\\Shell\\Open\\Command", nullptr, command));
    std::string document = scratch + "\\My Lessons\\lesson one.vxr";
    command.replace(command.find("%1"), 2, document);
    EXPECT_EQ(runProcess(command), 0);
    EXPECT_EQ(marker("vxplayer.exe"), "1|" + document);

    // Uninstall.exe: hidden, the stub with the uninstaller's marker and the
    // checksum of the new file, then the record.
    std::string uninstaller = run.dir + "Uninstall.exe";
    DWORD attributes = GetFileAttributesA(uninstaller.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);
    std::string patched = scratch + "\\uninstaller-stub.exe";
    ASSERT_TRUE(writePatchedStub(patched, UninstallerMarker, static_cast<uint32_t>(stub.size())));
    Bytes image = fileOf(uninstaller);
    ASSERT_GT(image.size(), stub.size());
    EXPECT_TRUE(startsWithStubAndOwnChecksum(uninstaller, fileOf(patched)));
    FILE* file = fopen(uninstaller.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    fseek(file, static_cast<long>(stub.size()), SEEK_SET);
    SetupData* record = new SetupData();
    int32_t recordedCount = 0;
    EXPECT_TRUE(readUninstallRecordFrom(file, run.folder.c_str(), *record, nullptr, &recordedCount));
    fclose(file);
    EXPECT_EQ(recordedCount, static_cast<int32_t>(package.files.size()));
    std::vector<std::string> packedNames;
    for (const PackedEntry& entry : package.files)
        packedNames.push_back(entry.name);
    EXPECT_EQ(fileNamesOf(record->installedFiles), packedNames);
    EXPECT_STREQ(record->productName, "Vorlix Test");
    EXPECT_EQ(lower(record->programsFolder), lower(groupFolder));
    EXPECT_EQ(linkPathsOf(record->groupLinks), groupLinks);
    EXPECT_EQ(linkPathsOf(record->startMenuLinks), std::vector<std::string>{startLink});
    EXPECT_EQ(linkPathsOf(record->desktopLinks), std::vector<std::string>{desktopLink});
    EXPECT_EQ(linkPathsOf(record->quickLaunchLinks), std::vector<std::string>{quickLink});
    CoUninitialize();
}

// Files whose folders come and go in the package: each new folder is reported
// once, a folder met again is not, and an older file in a folder that was
// already there still has its attributes reset before it is replaced.
TEST(UnattendedInstall, FoldersMetAgainAreNeitherReportedNorTrustedToBeEmpty)
{
    SetupData header;
    testIdentity(header);
    TestPackage package;
    package.header = &header;
    package.files = {{"a\\x.txt", textBytes("x")},          {"keep\\r.txt", textBytes("new r")},
                     {"a\\z.txt", textBytes("z")},          {"a\\b\\c\\w.txt", noiseBytes(70000, 9)},
                     {"a\\v.txt", textBytes("v")},          {"keep\\s.txt", textBytes("new s")},
                     {"a\\x.txt", textBytes("x, packed twice")}, {"top.txt", textBytes("top")}};
    std::string scratch = freshFolder("refolder");
    std::string folder = scratch + "\\Target";
    std::string dir = folder + "\\";
    CreateDirectoryA(folder.c_str(), nullptr);
    CreateDirectoryA((dir + "keep").c_str(), nullptr);
    for (const char* name : {"keep\\r.txt", "keep\\s.txt"}) {
        writeFileBytes(dir + name, textBytes("older and longer content"));
        SetFileAttributesA((dir + name).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
    }
    std::string setupPath = scratch + "\\setup.exe";
    ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(package)));
    Messages messages = runSetupRecorded(setupPath, folder);

    Messages expected = {{0x50001, "Output folder: " + dir},
                         {0x50002, "Create folder: " + dir + "a\\"},
                         {0x50003, "Copy file: " + dir + "a\\x.txt"},
                         {0x50003, "Copy file: " + dir + "keep\\r.txt"},
                         {0x50003, "Copy file: " + dir + "a\\z.txt"},
                         {0x50002, "Create folder: " + dir + "a\\b\\c\\"},
                         {0x50003, "Copy file: " + dir + "a\\b\\c\\w.txt"},
                         {0x50003, "Copy file: " + dir + "a\\v.txt"},
                         {0x50003, "Copy file: " + dir + "keep\\s.txt"},
                         {0x50003, "Copy file: " + dir + "a\\x.txt"},
                         {0x50003, "Copy file: " + dir + "top.txt"},
                         {0x50005, "Create uninstaller: " + dir + "Uninstall.exe"}};
    Messages copying;
    for (const HostMessage& message : messages)
        if (message.code >= 0x50001 && message.code <= 0x50005)
            copying.push_back(message);
    EXPECT_EQ(describe(copying), describe(expected)) << describe(messages);
    for (const PackedEntry& entry : package.files) {
        if (entry.name != "a\\x.txt") {
            EXPECT_EQ(fileOf(dir + entry.name), entry.content) << entry.name;
        }
    }
    EXPECT_EQ(fileOf(dir + "a\\x.txt"), textBytes("x, packed twice"));
    for (const char* name : {"keep\\r.txt", "keep\\s.txt"}) {
        EXPECT_EQ(GetFileAttributesA((dir + name).c_str()) & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN), 0u)
            << name;
    }
}

// No folder on the command line: the package's folder name below the program
// files folder of this platform.
TEST(UnattendedInstall, WithoutAFolderArgumentInstallsIntoTheDefaultFolder)
{
    SetupData header;
    testIdentity(header);
    TestPackage package;
    package.header = &header;
    package.files = {{"vxclass.exe", textBytes("main program")}, {"docs\\guide.txt", textBytes("a guide")}};
    std::string scratch = freshFolder("default");
    std::string setupPath = scratch + "\\setup.exe";
    ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(package)));
    std::string dir = specialFolder(CSIDL_PROGRAM_FILES) + "\\" + header.folderName + "\\";
    ASSERT_FALSE(fileExists(dir));

    Messages messages = runSetupRecorded(setupPath, "");
    ASSERT_GT(messages.size(), checksPassed.size()) << describe(messages);
    EXPECT_EQ(describe({messages[checksPassed.size()]}), describe({{0x50001, "Output folder: " + dir}}));
    EXPECT_EQ(messages.back().text, "Completed");
    for (const PackedEntry& file : package.files)
        EXPECT_EQ(fileOf(dir + file.name), file.content) << file.name;
    std::string installPath;
    EXPECT_TRUE(readRegistryString(HKEY_LOCAL_MACHINE, "Software\\Vorlix Test", "InstallPath", installPath));
    EXPECT_EQ(lower(installPath + "\\"), lower(dir));
    removeTree(dir.substr(0, dir.size() - 1));
}

// A folder that goes while the install runs, after the first file: the
// second file makes its whole chain again, whether its folder shares levels
// with the one that went or is that folder itself.
TEST(UnattendedInstall, FoldersDeletedDuringTheRunAreMadeAgain)
{
    // Deleted after the first file, with what it holds. The first row leaves
    // the levels shared with the second file alone; in the last two the
    // second file goes into the first file's folder, which the install made
    // and takes to be there still until the file cannot be created.
    const struct {
        const char* deletedFolder;
        const char* secondFile;
    } rows[] = {{"a\\b\\c", "a\\b\\d\\two.txt"},
                {"a\\b", "a\\b\\d\\two.txt"},
                {"a", "a\\b\\d\\two.txt"},
                {"a\\b\\c", "a\\b\\c\\two.txt"},
                {"a", "a\\b\\c\\two.txt"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.deletedFolder) + " deleted before " + row.secondFile);
        SetupData header;
        testIdentity(header);
        TestPackage package;
        package.header = &header;
        package.files = {{"a\\b\\c\\one.txt", textBytes("one")},
                         {row.secondFile, noiseBytes(9000, 5)},
                         {"a\\three.txt", textBytes("three")}};
        std::string secondFolder = row.secondFile;
        secondFolder.erase(secondFolder.rfind('\\') + 1);
        std::string scratch = freshFolder("vanishing");
        std::string folder = scratch + "\\Target";
        std::string dir = folder + "\\";
        std::string setupPath = scratch + "\\setup.exe";
        ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(package)));

        HostRecorder recorder;
        ASSERT_TRUE(createHostRecorder(recorder));
        bool deleted = false;
        recorder.onMessage = [&](const HostMessage& message) {
            if (message.text == "Copy file: " + dir + package.files[0].name) {
                removeTree(dir + row.deletedFolder);
                deleted = !fileExists(dir + row.deletedFolder);
            }
        };
        EXPECT_EQ(runUnattended(recorder, setupPath, folder.c_str()), 0);
        destroyHostRecorder(recorder);
        EXPECT_TRUE(deleted);

        Messages expected = {{0x50001, "Output folder: " + dir},
                             {0x50002, "Create folder: " + dir + "a\\b\\c\\"},
                             {0x50003, "Copy file: " + dir + package.files[0].name},
                             {0x50002, "Create folder: " + dir + secondFolder},
                             {0x50003, "Copy file: " + dir + package.files[1].name},
                             {0x50003, "Copy file: " + dir + package.files[2].name},
                             {0x50005, "Create uninstaller: " + dir + "Uninstall.exe"}};
        Messages copying;
        for (const HostMessage& message : recorder.messages)
            if (message.code >= 0x50001 && message.code <= 0x50005)
                copying.push_back(message);
        EXPECT_EQ(describe(copying), describe(expected)) << describe(recorder.messages);
        ASSERT_FALSE(recorder.messages.empty());
        EXPECT_EQ(recorder.messages.back().text, "Completed");
        for (size_t i = 1; i < package.files.size(); ++i)
            EXPECT_EQ(fileOf(dir + package.files[i].name), package.files[i].content) << package.files[i].name;
    }
}

namespace {

// One run that ends early or with a reported failure: how its package and
// folder are made, the messages that must end the run, what must be on disk.
struct FailureCase {
    const char* name;
    // Adjusts the package and prepares the scratch folder; returns the folder
    // to pass on the command line.
    std::function<std::string(TestPackage&, const std::string& scratch)> prepare;
    std::function<Messages(const std::string& dir)> lastMessages;
    std::function<void(const std::string& dir)> check;
    bool truncatedPackage = false;
};

std::vector<PackedEntry> threeFiles()
{
    return {{"a.txt", textBytes("first file")},
            {"sub\\b.txt", noiseBytes(9000, 3)},
            {"c.txt", textBytes("third file")}};
}

std::string folderText(const std::string& folder)
{
    char text[1024];
    snprintf(text, sizeof text, FolderFailedFormat, folder.c_str());
    return text;
}

HANDLE heldOpen = INVALID_HANDLE_VALUE;

// scratch\Target holding name, which another program keeps open (heldOpen).
std::string targetWithFileHeldOpen(const std::string& scratch, const char* name, const char* content)
{
    std::string folder = scratch + "\\Target";
    CreateDirectoryA(folder.c_str(), nullptr);
    std::string path = folder + "\\" + name;
    writeFileBytes(path, textBytes(content));
    heldOpen = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    return folder;
}

const char ProductKey[] = "Software\\Vorlix Test";
const char UninstallEntryKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorlix Test";

// Makes the product key refuse every access (an empty access list) or, back
// to writable, removes it with whatever a run wrote into it.
bool setProductKeyWritable(bool writable)
{
    HKEY key;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductKey, 0, nullptr, 0, WRITE_DAC, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return false;
    ACL emptyList;
    InitializeAcl(&emptyList, sizeof emptyList, ACL_REVISION);
    SECURITY_DESCRIPTOR descriptor;
    InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorDacl(&descriptor, TRUE, writable ? nullptr : &emptyList, FALSE);
    bool set = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, &descriptor) == ERROR_SUCCESS;
    RegCloseKey(key);
    return set && (!writable || RegDeleteKeyA(HKEY_LOCAL_MACHINE, ProductKey) == ERROR_SUCCESS);
}

}  // namespace

TEST(InstallFailures, TableOfRunsThatStopOrReportAFailure)
{
    const std::string longName(80, 'n');
    const FailureCase cases[] = {
        {"damaged stream",
         [](TestPackage& package, const std::string& scratch) {
             package.files[1].damaged = true;
             return scratch + "\\Target";
         },
         [](const std::string& dir) {
             return Messages{{0x50003, "Copy file: " + dir + "a.txt"},
                             {0x50002, "Create folder: " + dir + "sub\\"},
                             {0x50102, "Can't create: " + dir + "sub\\b.txt"}};
         },
         [](const std::string& dir) {
             EXPECT_TRUE(fileExists(dir + "a.txt"));
             EXPECT_FALSE(fileExists(dir + "sub\\b.txt")) << "no partial file is left";
             EXPECT_FALSE(fileExists(dir + "c.txt"));
             EXPECT_FALSE(fileExists(dir + "Uninstall.exe"));
         }},
        {"target held open by another program",
         [](TestPackage&, const std::string& scratch) { return targetWithFileHeldOpen(scratch, "a.txt", "old"); },
         [](const std::string& dir) { return Messages{{0x50103, "Can't write: " + dir + "a.txt"}}; },
         [](const std::string& dir) {
             CloseHandle(heldOpen);
             EXPECT_EQ(fileOf(dir + "a.txt"), textBytes("old"));
             EXPECT_FALSE(fileExists(dir + "c.txt"));
         }},
        {"uninstaller of an earlier install held open by another program",
         [](TestPackage&, const std::string& scratch) {
             return targetWithFileHeldOpen(scratch, "Uninstall.exe", "an older uninstaller");
         },
         [](const std::string& dir) {
             return Messages{{0x50001, "Output folder: " + dir}, {0x50103, "Can't write: " + dir + "Uninstall.exe"}};
         },
         [](const std::string& dir) {
             CloseHandle(heldOpen);
             EXPECT_EQ(fileOf(dir + "Uninstall.exe"), textBytes("an older uninstaller"));
             EXPECT_FALSE(fileExists(dir + "a.txt")) << "nothing is installed";
         }},
        {"uninstaller that cannot be written, over one of an earlier install",
         [](TestPackage&, const std::string& scratch) {
             std::string folder = scratch + "\\Target";
             CreateDirectoryA(folder.c_str(), nullptr);
             writeFileBytes(folder + "\\Uninstall.exe", textBytes("an older uninstaller"));
             // A folder where the new one is written before it takes the older one's place.
             CreateDirectoryA((folder + "\\Uninstall.exe.part").c_str(), nullptr);
             return folder;
         },
         [](const std::string&) {
             return Messages{{0x50104, "Create uninstaller failed!"},
                             {0x50006, "Add registry"},
                             {0x5010A, "Register components failed!"},
                             {0x00000, "Completed"}};
         },
         [](const std::string& dir) { EXPECT_EQ(fileOf(dir + "Uninstall.exe"), textBytes("an older uninstaller")); }},
        {"read-only target from an earlier install",
         [](TestPackage&, const std::string& scratch) {
             std::string folder = scratch + "\\Target";
             CreateDirectoryA(folder.c_str(), nullptr);
             std::string target = folder + "\\c.txt";
             writeFileBytes(target, textBytes("old content, longer than the new"));
             SetFileAttributesA(target.c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);
             return folder;
         },
         [](const std::string&) {
             return Messages{{0x5010A, "Register components failed!"}, {0x00000, "Completed"}};
         },
         [](const std::string& dir) { EXPECT_EQ(fileOf(dir + "c.txt"), textBytes("third file")); }},
        {"installation folder that cannot be created",
         [](TestPackage&, const std::string& scratch) {
             writeFileBytes(scratch + "\\blocker.txt", textBytes("a file where a folder should be"));
             return scratch + "\\blocker.txt\\Target";
         },
         [](const std::string& dir) {
             return Messages{checksPassed[2], {0x50106, folderText(dir)}};
         },
         [](const std::string& dir) { EXPECT_FALSE(fileExists(dir)); }},
        {"package cut short inside its header",
         [](TestPackage&, const std::string& scratch) { return scratch + "\\Target"; },
         [](const std::string&) {
             Messages all = checksPassed;
             all.push_back({0x40102, "Initializtion failed!"});
             return all;
         },
         [](const std::string& dir) { EXPECT_FALSE(fileExists(dir)); }, true},
        {"module without DllRegisterServer",
         [](TestPackage& package, const std::string& scratch) {
             addModule(package, "vxproxy.ocx", "vxnoentry.dll");
             addModule(package, "vximage.dll");
             addModule(package, "vxgrabber.ax");
             addModule(package, "vxprinst.dll");
             addModule(package, "qedit.dll");
             return scratch + "\\Target";
         },
         [](const std::string& dir) {
             return Messages{{0x50005, "Create uninstaller: " + dir + "Uninstall.exe"},
                             {0x50006, "Add registry"},
                             {0x5010A, "Register components failed!"},
                             {0x00000, "Completed"}};
         },
         [](const std::string& dir) {
             EXPECT_EQ(marker("vxproxy.ocx"), "");
             EXPECT_NE(marker("vximage.dll"), "") << "the operations after the failed one still ran";
             EXPECT_NE(marker("vxgrabber.ax"), "");
             EXPECT_EQ(lower(marker("vxprinst.dll")), lower(dir + "vxprinst.dll"));
         }},
        {"Quick Launch folder missing",
         [](TestPackage& package, const std::string& scratch) {
             package.quickLaunch = {{"Quick", "a.txt"}};
             return scratch + "\\Target";
         },
         [](const std::string& dir) {
             std::string link = specialFolder(CSIDL_APPDATA) + "\\Microsoft\\Internet Explorer\\Quick Launch\\Quick.lnk";
             return Messages{{0x50102, "Can't create: " + link},
                             {0x50005, "Create uninstaller: " + dir + "Uninstall.exe"},
                             {0x50006, "Add registry"},
                             {0x5010A, "Register components failed!"},
                             {0x00000, "Completed"}};
         },
         [](const std::string& dir) { EXPECT_TRUE(fileExists(dir + "Uninstall.exe")); }},
        {"package without files",
         [](TestPackage& package, const std::string& scratch) {
             package.files.clear();
             return scratch + "\\Target";
         },
         [](const std::string& dir) {
             return Messages{{0x50001, "Output folder: " + dir},
                             {0x50005, "Create uninstaller: " + dir + "Uninstall.exe"},
                             {0x50006, "Add registry"},
                             {0x5010A, "Register components failed!"},
                             {0x00000, "Completed"}};
         },
         [](const std::string& dir) { EXPECT_TRUE(fileExists(dir + "Uninstall.exe")); }},
        {"product key that refuses writing",
         [](TestPackage&, const std::string& scratch) {
             RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallEntryKey);
             EXPECT_TRUE(setProductKeyWritable(false));
             return scratch + "\\Target";
         },
         [](const std::string& dir) {
             return Messages{{0x50005, "Create uninstaller: " + dir + "Uninstall.exe"},
                             {0x50105, "Add registry failed!"},
                             {0x5010A, "Register components failed!"},
                             {0x00000, "Completed"}};
         },
         [](const std::string&) {
             std::string name;
             EXPECT_TRUE(readRegistryString(HKEY_LOCAL_MACHINE, UninstallEntryKey, "DisplayName", name))
                 << "the installed-programs entry is written whatever the product key did";
             EXPECT_TRUE(setProductKeyWritable(true));
         }},
        {"installation folder that is the system folder, with a packaged qedit.dll",
         [](TestPackage& package, const std::string&) {
             package.files.push_back({"qedit.dll", textBytes("the packaged qedit.dll")});
             return specialFolder(CSIDL_SYSTEM);
         },
         [](const std::string&) {
             return Messages{{0x50006, "Add registry"}, {0x5010A, "Register components failed!"},
                             {0x00000, "Completed"}};
         },
         [](const std::string& dir) {
             // Source and destination are one file: it stays, and the class points at it.
             EXPECT_EQ(fileOf(dir + "qedit.dll"), textBytes("the packaged qedit.dll"));
             std::string server;
             EXPECT_TRUE(readRegistryString(HKEY_CLASSES_ROOT,
                                            (std::string("CLSID\\") + SampleGrabberClass + "\\InprocServer32").c_str(),
                                            nullptr, server));
             EXPECT_EQ(lower(server), lower(dir + "qedit.dll"));
         }},
        {"target whose path does not fit 259 characters",
         [longName](TestPackage& package, const std::string& scratch) {
             package.files.insert(package.files.begin() + 1, {"deep\\" + longName, textBytes("never written")});
             std::string folder = scratch + "\\" + std::string(200, 'f');
             return folder;
         },
         [longName](const std::string& dir) {
             return Messages{{0x50003, "Copy file: " + dir + "a.txt"},
                             {0x50102, "Can't create: " + dir + "deep\\" + longName}};
         },
         [](const std::string& dir) {
             EXPECT_FALSE(fileExists(dir + "deep")) << "no folder is made for a refused target";
             EXPECT_FALSE(fileExists(dir + "sub"));
         }},
    };
    int index = 0;
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        SetupData header;
        testIdentity(header);
        TestPackage package;
        package.header = &header;
        package.files = threeFiles();
        std::string scratch = freshFolder("failure" + std::to_string(++index));
        std::string folder = c.prepare(package, scratch);
        Bytes data = packageBytes(package);
        if (c.truncatedPackage)
            data.resize(500);
        std::string setupPath = scratch + "\\setup.exe";
        ASSERT_TRUE(writeSetupFile(setupPath, data));
        Messages messages = runSetupRecorded(setupPath, folder);
        Messages tail = c.lastMessages(folder + "\\");
        ASSERT_GE(messages.size(), tail.size()) << describe(messages);
        Messages last(messages.end() - static_cast<long>(tail.size()), messages.end());
        EXPECT_EQ(describe(last), describe(tail)) << describe(messages);
        c.check(folder + "\\");
    }
}

// A package naming anything outside its folder, or an identity the registry
// steps cannot use, is damaged: refused at start-up, before any folder, file
// or link exists, by the unattended run and by the wizard alike.
TEST(InstallFailures, HostilePackagesAreRefusedBeforeAnythingIsCreated)
{
    struct Case {
        const char* what;
        std::function<void(TestPackage&, SetupData&)> spoil;
    };
    const Case cases[] = {
        {"file climbing out", [](TestPackage& p, SetupData&) { p.files.push_back({"..\\..\\escaped.txt", textBytes("x")}); }},
        {"file climbing with slashes", [](TestPackage& p, SetupData&) { p.files.push_back({"sub/../../../escaped.txt", textBytes("x")}); }},
        {"file with a full path", [](TestPackage& p, SetupData&) { p.files.push_back({"C:\\tests\\escaped.txt", textBytes("x")}); }},
        {"file naming a device", [](TestPackage& p, SetupData&) { p.files.push_back({"sub\\con.txt", textBytes("x")}); }},
        {"file with a stream", [](TestPackage& p, SetupData&) { p.files.push_back({"a.txt:hidden", textBytes("x")}); }},
        {"program group climbing out", [](TestPackage& p, SetupData&) {
             p.programGroup = "..\\..\\Startup";
             p.group = {{"Evil", "a.txt"}};
         }},
        {"desktop link name climbing out", [](TestPackage& p, SetupData&) { p.desktop = {{"..\\..\\escaped", "a.txt"}}; }},
        {"empty product name", [](TestPackage&, SetupData& h) { h.productName[0] = '\0'; }},
        {"product name with a backslash", [](TestPackage&, SetupData& h) { copyField(h.productName, "Vorlix\\Test"); }},
        {"empty folder name", [](TestPackage&, SetupData& h) { h.folderName[0] = '\0'; }},
        {"ProgID naming a key the system keeps", [](TestPackage& p, SetupData&) {
             p.declaresRegistrations = true;
             p.registrations = {fileTypeRegistration(".vxr", "CLSID", "a.txt")};
         }},
        {"module placed into the system folder from a sub-folder", [](TestPackage& p, SetupData&) {
             p.declaresRegistrations = true;
             p.registrations = {componentRegistration(ServerKind, "sub\\b.txt", ModuleMoved, false)};
         }},
        {"program climbing out", [](TestPackage& p, SetupData&) {
             p.declaresRegistrations = true;
             p.registrations = {fileTypeRegistration(".vxr", "Vorlix_vxr", "..\\..\\cmd.exe")};
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupData header;
        testIdentity(header);
        TestPackage package;
        package.header = &header;
        package.files = threeFiles();
        c.spoil(package, header);
        std::string scratch = freshFolder("hostile" + std::to_string(++index));
        std::string setupPath = scratch + "\\setup.exe";
        ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(package)));
        std::string folder = scratch + "\\deep\\Target";

        Messages expected = checksPassed;
        expected.push_back({0x40102, "Initializtion failed!"});
        EXPECT_EQ(describe(runSetupRecorded(setupPath, folder)), describe(expected));
        EXPECT_FALSE(fileExists(scratch + "\\deep"));

        expectInitializationFailure("\"" + setupPath + "\"");

        EXPECT_FALSE(fileExists(scratch + "\\escaped.txt"));
        EXPECT_FALSE(fileExists("C:\\tests\\escaped.txt"));
        EXPECT_FALSE(fileExists(specialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\..\\..\\escaped.lnk"));
        if (header.folderName[0]) {
            EXPECT_FALSE(fileExists(specialFolder(CSIDL_PROGRAM_FILES) + "\\" + header.folderName));
        }
        removeTree(scratch);
    }
}

// A sealed setup changed after it was made, anywhere behind the stub, is
// refused before anything is created, as a damaged download must be: even a
// change every reader would take (a letter of a header text). Without a seal
// the same change installs as it always did.
TEST(SealedPackage, ChangedAfterItWasMadeIsRefusedBeforeAnythingIsCreated)
{
    const std::vector<PackedEntry> files = threeFiles();
    const size_t areaSize = fileAreaBytes(files).size();
    const size_t firstStream = 4 + PackedFileHeaderSize;
    struct Case {
        const char* what;
        bool sealed;
        std::function<void(Bytes& image, size_t stubSize, size_t areaStart)> change;
        bool refused;
    };
    const Case cases[] = {
        {"intact", true, nullptr, false},
        {"a letter of the product name", true,
         [](Bytes& b, size_t stubSize, size_t) { b[stubSize + 1] ^= 0x20; }, true},
        // The desktop list follows two empty lists: its count, then the first entry's name.
        {"a letter of a shortcut's name", true,
         [](Bytes& b, size_t stubSize, size_t) { b[stubSize + PackageHeaderSize + 3 * 4] ^= 0x20; }, true},
        {"a byte of the first file's stream", true,
         [&](Bytes& b, size_t, size_t area) { b[area + firstStream + 4] ^= 0x01; }, true},
        {"a byte of the last file's stream", true, [](Bytes& b, size_t, size_t) { b[b.size() - 6] ^= 0x01; }, true},
        {"cut short by 100 bytes", true, [](Bytes& b, size_t, size_t) { b.resize(b.size() - 100); }, true},
        {"a letter of the product name, not sealed", false,
         [](Bytes& b, size_t stubSize, size_t) { b[stubSize + 1] ^= 0x20; }, false},
    };
    Bytes stub;
    ASSERT_TRUE(readFileBytes(stubPath(), stub));
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupData header;
        testIdentity(header);
        TestPackage package;
        package.header = &header;
        package.files = files;
        package.desktop = {{"Sealed Link", "a.txt"}};
        std::string scratch = freshFolder("sealed" + std::to_string(++index));
        std::string setupPath = scratch + "\\setup.exe";
        ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(package)));
        if (c.sealed) {
            ASSERT_TRUE(sealSetupFile(setupPath));
        }
        if (c.change) {
            Bytes image;
            ASSERT_TRUE(readFileBytes(setupPath, image));
            c.change(image, stub.size(), image.size() - areaSize);
            ASSERT_TRUE(writeFileBytes(setupPath, image));
        }
        std::string folder = scratch + "\\deep\\Target";
        std::vector<HostMessage> messages = runSetupRecorded(setupPath, folder);
        if (c.refused) {
            Messages expected = checksPassed;
            expected.push_back({0x40102, "Initializtion failed!"});
            EXPECT_EQ(describe(messages), describe(expected));
            EXPECT_FALSE(fileExists(scratch + "\\deep"));
        } else {
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.back().text, "Completed");
            EXPECT_TRUE(fileExists(folder + "\\c.txt"));
        }
        removeTree(scratch);
    }
}

// The setup reads the package of the image that was started. A program that
// starts it suspended and puts a setup of its own in its place gets nothing
// installed: the started image's seal is not the other package's.
TEST(SealedPackage, ASetupSwappedBeforeItOpensItselfIsRefused)
{
    std::string scratch = freshFolder("swapped");
    SetupData header;
    testIdentity(header);
    TestPackage own;
    own.header = &header;
    own.files = threeFiles();
    TestPackage other = own;
    other.files = {{"planted.txt", textBytes("not the product's")}};
    std::string setupPath = scratch + "\\setup.exe";
    std::string otherPath = scratch + "\\other.exe";
    ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(own)) && sealSetupFile(setupPath));
    ASSERT_TRUE(writeSetupFile(otherPath, packageBytes(other)) && sealSetupFile(otherPath));
    std::string folder = scratch + "\\Target";

    HostRecorder recorder;
    ASSERT_TRUE(createHostRecorder(recorder));
    std::string line = "\"" + setupPath + "\" -d x " +
                       std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(recorder.window))) + " x \"" +
                       folder + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    ASSERT_TRUE(CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                               &startup, &process));
    EXPECT_TRUE(MoveFileA(setupPath.c_str(), (scratch + "\\started.exe").c_str()));
    EXPECT_TRUE(CopyFileA(otherPath.c_str(), setupPath.c_str(), TRUE));
    ResumeThread(process.hThread);
    DWORD code = 1;
    EXPECT_TRUE(waitProcess(process.hProcess, 60000, &code));
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    destroyHostRecorder(recorder);

    Messages expected = checksPassed;
    expected.push_back({0x40102, "Initializtion failed!"});
    EXPECT_EQ(describe(recorder.messages), describe(expected));
    EXPECT_FALSE(fileExists(folder));
    removeTree(scratch);
}

// A host handle of 0, given or missing, ends the run before anything: no
// message reaches any window and nothing is installed, neither in a folder
// named on the command line nor in the default folder.
TEST(InstallFailures, HostHandleZeroEndsSilently)
{
    SetupData header;
    testIdentity(header);
    TestPackage package;
    package.header = &header;
    package.files = threeFiles();
    std::string scratch = freshFolder("nohost");
    std::string setupPath = scratch + "\\setup.exe";
    ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(package)));
    std::string folder = scratch + "\\Target";
    std::string defaultFolder = specialFolder(CSIDL_PROGRAM_FILES) + "\\" + header.folderName;
    ASSERT_FALSE(fileExists(defaultFolder));
    // HOST: the recorder's own handle, where the stub must not take its host
    // from (the second and the fourth argument), so that a message would arrive.
    const std::string arguments[] = {" -d",          " -d x 0",          " -d x 0 x FOLDER",
                                     " -d HOST",     " -d HOST 0",       " -d HOST 0 HOST FOLDER"};
    for (const std::string& row : arguments) {
        SCOPED_TRACE(row);
        HostRecorder recorder;
        ASSERT_TRUE(createHostRecorder(recorder));
        std::string line = row;
        std::string host = std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(recorder.window)));
        for (size_t at; (at = line.find("HOST")) != std::string::npos;)
            line.replace(at, 4, host);
        if (size_t at = line.find("FOLDER"); at != std::string::npos)
            line.replace(at, 6, "\"" + folder + "\"");
        EXPECT_EQ(runProcess("\"" + setupPath + "\"" + line), 0);
        destroyHostRecorder(recorder);
        EXPECT_EQ(describe(recorder.messages), "");
        EXPECT_FALSE(fileExists(folder));
        EXPECT_FALSE(fileExists(defaultFolder));
    }
}

namespace {

// The small drive: a tmpfs mounted by the test's wrapper (INSTALL_SMALL_DRIVE,
// a Linux path), reached through Z: and, by tests/wine-run.sh, as D:.
bool smallDriveMounted(char (&mount)[MAX_PATH])
{
    return GetEnvironmentVariableA("INSTALL_SMALL_DRIVE", mount, sizeof mount) != 0;
}

}  // namespace

TEST(DiskFull, FreeSpaceEqualToTheRequiredIsRefusedOneByteMoreIsAccepted)
{
    char mount[MAX_PATH] = "";
    if (!smallDriveMounted(mount))
        GTEST_SKIP() << "no small drive mounted (INSTALL_SMALL_DRIVE)";
    resetSetupState();
    // The boundary as Linux counts the drive's free bytes, before anything is written to it.
    char linuxFree[32] = "";
    ASSERT_NE(GetEnvironmentVariableA("INSTALL_SMALL_DRIVE_FREE", linuxFree, sizeof linuxFree), 0u);
    int64_t available = _strtoi64(linuxFree, nullptr, 10);
    ASSERT_GT(available, 0);
    ASSERT_LE(available, 1 << 20) << "D: is the small drive, not the disk under C:";
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA("D:\\*", &entry);
    bool empty = true;
    if (find != INVALID_HANDLE_VALUE) {
        do
            empty = empty && (!strcmp(entry.cFileName, ".") || !strcmp(entry.cFileName, ".."));
        while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    ASSERT_TRUE(empty) << "the drive's free bytes were counted when it was empty";
    const struct {
        int64_t required;
        bool accepted;
    } cases[] = {{available, false}, {available - 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.required);
        setup.requiredSpace = static_cast<int32_t>(c.required);
        EXPECT_EQ(validateDestination("D:\\Target"), c.accepted);
    }
}

// A setup whose last file starts beyond 2 GiB: two stored streams of 1.1 GB
// of zeros and a small file behind them, built in the prefix's scratch folder
// and deleted afterwards. Its own CTest entry (label "large").
TEST(LargeSetup, LastFileBeyondTwoGibibytesInstallsByteExact)
{
    const uint32_t BigSize = 1100000000;
    SetupData header;
    testIdentity(header);
    TestPackage package;
    package.header = &header;
    Bytes lists = packageBytes(package);
    lists.resize(lists.size() - 4);  // the file count follows here
    const PackedEntry tail = {"Data\\tail.bin", noiseBytes(70000, 11)};
    Bytes tailArea = fileAreaBytes({tail});
    std::string scratch = freshFolder("large");
    std::string setupPath = scratch + "\\setup.exe";
    ASSERT_TRUE(writeSetupFile(setupPath, lists));
    FILE* file = fopen(setupPath.c_str(), "ab");
    ASSERT_NE(file, nullptr);
    bool written = writeFileCount(file, 3) && appendStoredZeros(file, "zeros1.bin", BigSize) &&
                   appendStoredZeros(file, "zeros2.bin", BigSize) &&
                   fwrite(tailArea.data() + 4, 1, tailArea.size() - 4, file) == tailArea.size() - 4;
    EXPECT_EQ(fclose(file), 0);
    ASSERT_TRUE(written);
    WIN32_FILE_ATTRIBUTE_DATA setupInfo;
    ASSERT_TRUE(GetFileAttributesExA(setupPath.c_str(), GetFileExInfoStandard, &setupInfo));
    uint64_t setupSize = (uint64_t(setupInfo.nFileSizeHigh) << 32) | setupInfo.nFileSizeLow;
    EXPECT_GT(setupSize - (tailArea.size() - 4), uint64_t(INT32_MAX)) << "the last file's entry starts beyond 2 GiB";

    std::string folder = scratch + "\\Target";
    Messages messages = runSetupRecorded(setupPath, folder);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "Completed") << describe(messages);
    EXPECT_EQ(fileOf(folder + "\\Data\\tail.bin"), tail.content);
    for (const char* name : {"\\zeros1.bin", "\\zeros2.bin"}) {
        WIN32_FILE_ATTRIBUTE_DATA info;
        ASSERT_TRUE(GetFileAttributesExA((folder + name).c_str(), GetFileExInfoStandard, &info)) << name;
        EXPECT_EQ((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow, uint64_t(BigSize)) << name;
    }
    removeTree(scratch);
}

TEST(DiskFull, WriteFailureStopsTheRunAndLeavesNoPartialFile)
{
    char mount[MAX_PATH] = "";
    if (!smallDriveMounted(mount))
        GTEST_SKIP() << "no small drive mounted (INSTALL_SMALL_DRIVE)";
    std::string drive = std::string("Z:") + mount;
    for (char& c : drive)
        if (c == '/')
            c = '\\';
    SetupData header;
    testIdentity(header);
    TestPackage package;
    package.header = &header;
    // Noise does not compress: the second file needs far more than the drive holds.
    package.files = {{"small.txt", textBytes("fits")}, {"huge.bin", noiseBytes(3 << 20, 11)}, {"after.txt", textBytes("x")}};
    std::string scratch = freshFolder("diskfull");
    std::string setupPath = scratch + "\\setup.exe";
    ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(package)));
    std::string folder = drive + "\\Target";
    Messages messages = runSetupRecorded(setupPath, folder);
    std::string dir = folder + "\\";
    Messages tail = {{0x50003, "Copy file: " + dir + "small.txt"}, {0x50102, "Can't create: " + dir + "huge.bin"}};
    ASSERT_GE(messages.size(), tail.size()) << describe(messages);
    EXPECT_EQ(describe(Messages(messages.end() - 2, messages.end())), describe(tail)) << describe(messages);
    EXPECT_TRUE(fileExists(dir + "small.txt"));
    EXPECT_FALSE(fileExists(dir + "huge.bin")) << "the partial file is deleted";
    EXPECT_FALSE(fileExists(dir + "after.txt"));
    removeTree(folder);
}

// The files fit, the uninstaller behind them does not: its partial file is
// deleted, and the run goes on to the registry and completes.
TEST(DiskFull, UninstallerThatDoesNotFitIsDeletedAndTheRunCompletes)
{
    char mount[MAX_PATH] = "";
    if (!smallDriveMounted(mount))
        GTEST_SKIP() << "no small drive mounted (INSTALL_SMALL_DRIVE)";
    int64_t available = freeBytes("D:\\");
    size_t stubSize = fileOf(stubPath()).size();
    ASSERT_GT(available, static_cast<int64_t>(stubSize));
    SetupData header;
    testIdentity(header);
    TestPackage package;
    package.header = &header;
    package.files = {{"filler.bin", noiseBytes(static_cast<size_t>(available) - stubSize / 2, 13)}};
    std::string scratch = freshFolder("uninstallerfull");
    std::string setupPath = scratch + "\\setup.exe";
    ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(package)));
    std::string folder = "D:\\Target";
    Messages messages = runSetupRecorded(setupPath, folder);
    std::string dir = folder + "\\";
    Messages tail = {{0x50003, "Copy file: " + dir + "filler.bin"},
                     {0x50104, "Create uninstaller failed!"},
                     {0x50006, "Add registry"},
                     {0x5010A, "Register components failed!"},
                     {0x00000, "Completed"}};
    ASSERT_GE(messages.size(), tail.size()) << describe(messages);
    EXPECT_EQ(describe(Messages(messages.end() - static_cast<long>(tail.size()), messages.end())), describe(tail));
    EXPECT_EQ(fileOf(dir + "filler.bin"), package.files[0].content);
    EXPECT_FALSE(fileExists(dir + "Uninstall.exe"));
    EXPECT_FALSE(fileExists(dir + "Uninstall.exe.part")) << "the partial uninstaller is deleted";
    removeTree(folder);
}

TEST(SetupHost, PrintsEveryMessageAndExitsByTheLastOne)
{
    std::string scratch = freshFolder("setuphost");
    SetupData header;
    testIdentity(header);
    TestPackage package;
    package.header = &header;
    package.files = threeFiles();
    Bytes whole = packageBytes(package);
    Bytes cut(whole.begin(), whole.begin() + 500);
    ASSERT_TRUE(writeSetupFile(scratch + "\\complete.exe", whole));
    ASSERT_TRUE(writeSetupFile(scratch + "\\cut.exe", cut));
    ASSERT_TRUE(writePatchedStub(scratch + "\\bare.exe", SetupMarker, 0));
    std::string host = "\"" + binFolder() + "setuphost.exe\"";
    struct Case {
        std::string arguments;
        long exitCode;
        std::string firstLine;
        std::string lastLine;
    };
    std::string folder = scratch + "\\Target Folder";
    const Case cases[] = {
        {"\"" + scratch + "\\complete.exe\" \"" + folder + "\"", 0, "0x10000 Checking Operating System Version...",
         "0x00000 Completed"},
        {"\"" + scratch + "\\cut.exe\"", 1, "0x10000 Checking Operating System Version...",
         "0x40102 Initializtion failed!"},
        {"\"" + scratch + "\\bare.exe\"", 2, "", ""},
        {"--json \"" + scratch + "\\complete.exe\" \"" + folder + "\"", 0,
         "{\"code\":65536,\"hex\":\"0x10000\",\"failure\":false,\"text\":\"Checking Operating System Version...\"}",
         "{\"code\":0,\"hex\":\"0x00000\",\"failure\":false,\"text\":\"Completed\"}"},
        {"--timeout", 5, "", ""},
        {"--timeout 1 \"" + binFolder() + "never_ending_setup.exe\"", 3, "", ""},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        std::string output;
        std::string outputPath = scratch + "\\output" + std::to_string(++index) + ".txt";
        long exitCode = runCaptured(host + " " + c.arguments, outputPath, output);
        EXPECT_EQ(exitCode, c.exitCode) << output;
        if (c.firstLine.empty())
            continue;
        std::vector<std::string> lines = outputLines(output);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), c.firstLine);
        EXPECT_EQ(lines.back(), c.lastLine);
    }
    // The folder reached the setup as argument 5: the install went there.
    EXPECT_TRUE(fileExists(folder + "\\a.txt"));
    EXPECT_TRUE(fileExists(folder + "\\Uninstall.exe"));
}

// A package that lists what its install registers gets exactly that, in its
// order, and nothing of the built-in list; an empty list is no failure.
TEST(DeclaredRegistrations, TheInstallRunsExactlyWhatThePackageLists)
{
    struct Case {
        const char* what;
        std::vector<Registration> registrations;
        const char* lastButOne;  // the components step's message
        std::function<void(const std::string& dir)> check;
    };
    const std::string system = specialFolder(CSIDL_SYSTEM) + "\\";
    const Case cases[] = {
        {"nothing, with the built-in list's modules packed", {}, "Register components",
         [&](const std::string& dir) {
             EXPECT_TRUE(fileExists(dir + "qedit.dll")) << "left where it was installed";
             EXPECT_TRUE(fileExists(dir + "vximage.dll"));
             EXPECT_FALSE(fileExists(system + "vximage.dll"));
             EXPECT_FALSE(fileExists(system + "vxproxy.ocx"));
             EXPECT_EQ(marker("vximage.dll"), "");
             EXPECT_EQ(marker("vxprinst.dll"), "");
             std::string value;
             for (const char* key : {".vxr", ".vxw", ".vot", "Vorlix_vxr", "Vorlix_vxw", "Vorlix_vote"})
                 EXPECT_FALSE(readRegistryString(HKEY_CLASSES_ROOT, key, nullptr, value)) << key;
         }},
        {"a file type with its description and an icon of another file",
         {fileTypeRegistration(".acp", "Acme.Picture", "c.txt", "Acme Picture", "sub\\b.txt", 3)}, "Register components",
         [&](const std::string& dir) {
             std::string value;
             EXPECT_TRUE(readRegistryString(HKEY_CLASSES_ROOT, ".acp", nullptr, value));
             EXPECT_EQ(value, "Acme.Picture");
             EXPECT_TRUE(readRegistryString(HKEY_CLASSES_ROOT, "Acme.Picture", nullptr, value));
             EXPECT_EQ(value, "Acme Picture");
             EXPECT_TRUE(readRegistryString(HKEY_CLASSES_ROOT, "Acme.Picture\\DefaultIcon", nullptr, value));
             EXPECT_EQ(value, dir + "sub\\b.txt,3");
             EXPECT_TRUE(readRegistryString(HKEY_CLASSES_ROOT, "Acme.Picture\\Shell\\Open\\Command", nullptr, value));
             EXPECT_EQ(value, "\"" + dir + "c.txt\" \"%1\"");
             EXPECT_FALSE(readRegistryString(HKEY_CLASSES_ROOT, ".vxr", nullptr, value));
         }},
        {"modules in place, by their server and by a named entry point, and a missing one",
         {componentRegistration(ServerKind, "vximage.dll", ModuleInPlace, false), componentRegistration(ServerKind, "missing.dll", ModuleInPlace, false),
          componentRegistration(EntryPointKind, "vxprinst.dll", ModuleInPlace, false, "InstallVorlixVPrinter")},
         "Register components failed!",
         [&](const std::string& dir) {
             EXPECT_EQ(lower(marker("vximage.dll")), lower(dir + "vximage.dll"));
             EXPECT_EQ(lower(marker("vxprinst.dll")), lower(dir + "vxprinst.dll"));
             EXPECT_FALSE(fileExists(system + "vximage.dll"));
         }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetupData header;
        testIdentity(header);
        TestPackage package;
        package.header = &header;
        package.files = threeFiles();
        for (const char* module : {"qedit.dll", "vximage.dll", "vxprinst.dll"})
            addModule(package, module);
        package.declaresRegistrations = true;
        package.registrations = c.registrations;
        std::string scratch = freshFolder("declared" + std::to_string(++index));
        std::string setupPath = scratch + "\\setup.exe";
        ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(package)));
        std::string folder = scratch + "\\Target";

        Messages messages = runSetupRecorded(setupPath, folder);
        ASSERT_GE(messages.size(), 2u);
        EXPECT_EQ(messages[messages.size() - 2].text, c.lastButOne) << describe(messages);
        EXPECT_EQ(messages.back().text, "Completed");
        c.check(folder + "\\");
        for (const char* module : {"vximage.dll", "vxprinst.dll"})
            RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, MarkerKey, module);
        removeTree(scratch);
    }
}
