// The uninstall engine against real installs: a setup file packed by
// mksetup.exe is installed by the real stub in its unattended mode, then the
// uninstall runs in this process on the record the install wrote, driving a
// progress window of the test. The registry clean-up, the protected folders
// and the real uninstaller's refusal of a file in use are tested here too.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <algorithm>
#include <cstring>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>
#include "app/common_controls.h"
#include "app/protected_folders.h"
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "automation.h"
#include "checks/existing_install.h"
#include "format/registrations.h"
#include "format/uninstall_record.h"
#include "install/shortcuts.h"
#include "list_texts.h"
#include "package/uninstaller.h"
#include "report/frame_messages.h"
#include "report/progress_log.h"
#include "report/status_codes.h"
#include "resources/resource.h"
#include "test_support.h"
#include "uninstall/install_folder.h"
#include "uninstall/registry_cleanup.h"
#include "uninstall/uninstall_worker.h"

namespace {

using Lines = std::vector<std::string>;

std::string specialFolder(int csidl)
{
    char path[MAX_PATH] = "";
    EXPECT_TRUE(getSpecialFolderPath(path, csidl)) << csidl;
    return path;
}

std::string quickLaunchFolder()
{
    return specialFolder(CSIDL_APPDATA) + "\\Microsoft\\Internet Explorer\\Quick Launch";
}

void writeText(const std::string& path, const std::string& text)
{
    createDirectoryChain(path.c_str(), 0, nullptr, nullptr);
    ASSERT_TRUE(writeFileBytes(path, std::vector<uint8_t>(text.begin(), text.end()))) << path;
}

bool keyExists(HKEY root, const std::string& path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

// The eight keys an install writes for the product and the file types.
std::vector<std::pair<HKEY, std::string>> productKeys(const std::string& productName)
{
    return {
        {HKEY_LOCAL_MACHINE, "Software\\" + productName},
        {HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + productName},
        {HKEY_CLASSES_ROOT, ".vxr"},
        {HKEY_CLASSES_ROOT, "Vorlix_vxr"},
        {HKEY_CLASSES_ROOT, ".vxw"},
        {HKEY_CLASSES_ROOT, "Vorlix_vxw"},
        {HKEY_CLASSES_ROOT, ".vot"},
        {HKEY_CLASSES_ROOT, "Vorlix_vote"},
    };
}

int presentKeys(const std::string& productName)
{
    int present = 0;
    for (const auto& key : productKeys(productName))
        present += keyExists(key.first, key.second) ? 1 : 0;
    return present;
}

const char* const ProductId = "{6F1C2A4E-3B7D-4C85-9E21-0A5D7B3C9F42}";

// A product packed by mksetup.exe and installed by the stub's unattended run.
struct Product {
    std::string name = "Vorlix Uninstall";
    std::string version = "2.0";
    std::string groupName = "Vorlix Uninstall Group";
    // Empty: the product's name.
    std::string folderName;
    std::string groupLinkName = "Vorlix Class";
    std::string mainExe = "vxclass.exe";
    std::vector<std::string> files = {"vxclass.exe", "ReadMe.txt", "Docs\\Getting Started.txt",
                                      "Docs\\Deep\\notes.txt", "Data\\cache.bin"};
    // Declared in the manifest: the product's three document types, all opened by its program.
    std::string registrations = "[FileTypes]\r\n.vxr=Vorlix_vxr|vxclass.exe\r\n"
                                ".vxw=Vorlix_vxw|vxclass.exe|Whiteboard\r\n.vot=Vorlix_vote|vxclass.exe\r\n";
    // Modules of the test program's folder packed besides the files.
    std::vector<std::string> modules;
    bool allLinkSets = true;
};

// Packs the product into scratch\setup.exe; returns its path.
std::string packProduct(const Product& product, const std::string& scratch)
{
    std::string manifest = "[Product]\r\nProductName=" + product.name + "\r\nProductVersion=" + product.version +
                           "\r\nFolderName=" + (product.folderName.empty() ? product.name : product.folderName) +
                           "\r\nDisplayName=" + product.name + " " +
                           product.version + "\r\nMainExe=" + product.mainExe + "\r\nReadme=ReadMe.txt\r\nProductId=" +
                           ProductId + "\r\n\r\n[ProgramGroup]\r\nName=" + product.groupName +
                           "\r\nShortcut=" + product.groupLinkName + "|" + product.mainExe +
                           "\r\nShortcut=Read Me|ReadMe.txt\r\n";
    if (product.allLinkSets)
        manifest += "\r\n[StartMenu]\r\nShortcut=Vorlix Class|" + product.mainExe +
                    "\r\n\r\n[Desktop]\r\nShortcut=Vorlix Class|" + product.mainExe +
                    "\r\n\r\n[QuickLaunch]\r\nShortcut=Vorlix Class|" + product.mainExe + "\r\n";
    manifest += "\r\n" + product.registrations + "\r\n[Files]\r\n";
    for (const std::string& file : product.files) {
        writeText(scratch + "\\product\\" + file, "content of " + file);
        manifest += "product\\" + file + "=" + file + "\r\n";
    }
    for (const std::string& module : product.modules) {
        std::vector<uint8_t> bytes;
        EXPECT_TRUE(readFileBytes(binFolder() + module, bytes)) << module;
        EXPECT_TRUE(writeFileBytes(scratch + "\\product\\" + module, bytes)) << module;
        manifest += "product\\" + module + "=" + module + "\r\n";
    }
    writeText(scratch + "\\product.ini", manifest);
    std::string setupPath = scratch + "\\setup.exe";
    long code = runProcess("\"" + binFolder() + "mksetup.exe\" build \"" + scratch + "\\product.ini\" --stub \"" +
                           stubPath() + "\" -o \"" + setupPath + "\"");
    EXPECT_EQ(code, 0) << "mksetup";
    return setupPath;
}

// Installs the product into folder (no trailing backslash) through the real
// unattended run; returns the host messages it sent.
// With intoDefault, the setup is given no folder and chooses its default, folder.
std::vector<HostMessage> installProduct(const Product& product, const std::string& folder, bool intoDefault = false)
{
    std::string scratch = freshFolder("pack-" + std::to_string(GetTickCount()));
    std::string setupPath = packProduct(product, scratch);
    std::vector<HostMessage> messages = runSetupRecorded(setupPath, intoDefault ? "" : folder);
    EXPECT_FALSE(messages.empty());
    EXPECT_TRUE(!messages.empty() && messages.back().text == "Completed");
    std::string uninstaller = folder + (folder.back() == '\\' ? "" : "\\") + "Uninstall.exe";
    EXPECT_TRUE(fileExists(uninstaller)) << uninstaller;
    removeTree(scratch);
    return messages;
}

// The progress page's three controls in a window of this thread, so the
// worker's synchronous calls run directly.
struct ProgressWindow {
    HWND window = nullptr;

    ProgressWindow()
    {
        initCommonControls(ICC_PROGRESS_CLASS);
        HINSTANCE instance = GetModuleHandleA(nullptr);
        window = CreateWindowExA(0, "STATIC", "progress", WS_POPUP, 0, 0, 500, 400, nullptr, nullptr, instance,
                                 nullptr);
        setup.progressStatus = CreateWindowExA(0, "STATIC", "", WS_CHILD, 0, 0, 480, 20, window,
                                               reinterpret_cast<HMENU>(IDC_PROGRESS_STATUS), instance, nullptr);
        setup.progressBar = CreateWindowExA(0, PROGRESS_CLASSA, "", WS_CHILD, 0, 30, 480, 20, window,
                                            reinterpret_cast<HMENU>(IDC_PROGRESS_BAR), instance, nullptr);
        setup.logList = CreateWindowExA(0, "LISTBOX", "", WS_CHILD | WS_VSCROLL, 0, 60, 480, 300, window,
                                        reinterpret_cast<HMENU>(IDC_PROGRESS_LOG), instance, nullptr);
    }
    ~ProgressWindow() { DestroyWindow(window); }

    Lines lines() const
    {
        Lines all;
        LRESULT count = SendMessageA(setup.logList, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; ++i) {
            char line[1024] = "";
            SendMessageA(setup.logList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line));
            all.push_back(line);
        }
        return all;
    }
    int position() const { return static_cast<int>(SendMessageA(setup.progressBar, PBM_GETPOS, 0, 0)); }
    int upper() const { return static_cast<int>(SendMessageA(setup.progressBar, PBM_GETRANGE, FALSE, 0)); }
};

// The uninstall wizard's start-up in this process: the record of folder\Uninstall.exe,
// the product key, the in-use scan and the count of present files.
bool startUninstall(const std::string& folder, int* scanResult = nullptr)
{
    resetSetupState();
    setup.uninstalling = 1;
    copyField(setup.installDir, folder.c_str());
    std::vector<uint8_t> stub;
    EXPECT_TRUE(readFileBytes(stubPath(), stub));
    patchSlot.stubSize = static_cast<uint32_t>(stub.size());
    if (!readUninstallRecord() || !detectExistingInstall())
        return false;
    int count = scanInstallFolder(setup.installDir);
    if (scanResult)
        *scanResult = count;
    if (count == -1)
        return false;
    setup.folderFileCount = count;
    setup.fileCount = countPresentFiles(setup.installDir);
    return true;
}

std::vector<std::string> recordedLinks()
{
    std::vector<std::string> links;
    for (const LinkList* list : {&setup.groupLinks, &setup.startMenuLinks, &setup.desktopLinks,
                                 &setup.quickLaunchLinks})
    {
        std::vector<std::string> paths = linkPathsOf(*list);
        links.insert(links.end(), paths.begin(), paths.end());
    }
    return links;
}

Lines deleteLines(const std::vector<std::string>& paths)
{
    Lines lines;
    for (const std::string& path : paths)
        lines.push_back("Delete file: " + path);
    return lines;
}

Lines joined(std::initializer_list<Lines> parts)
{
    Lines all;
    for (const Lines& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Every file and folder under root, as lower-case paths; folders end with a backslash.
void listTree(const std::string& root, std::set<std::string>& out, const std::vector<std::string>& skipped)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((root + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        // Dotted names are skipped too: Wine links the profile's Desktop and
        // Documents to the Linux home, whose dotted folders are large and not ours.
        if (entry.cFileName[0] == '.')
            continue;
        std::string path = root + "\\" + entry.cFileName;
        std::string key = path;
        std::transform(key.begin(), key.end(), key.begin(), [](char c) { return static_cast<char>(tolower(c)); });
        if (std::find(skipped.begin(), skipped.end(), key) != skipped.end())
            continue;
        bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        out.insert(folder ? key + "\\" : key);
        if (folder)
            listTree(path, out, skipped);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
}

std::set<std::string> driveSnapshot()
{
    std::set<std::string> files;
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    std::string tempFolder = temp;
    tempFolder.pop_back();
    std::transform(tempFolder.begin(), tempFolder.end(), tempFolder.begin(),
                   [](char c) { return static_cast<char>(tolower(c)); });
    listTree("c:", files, {"c:\\tests", tempFolder, "c:\\windows\\temp"});
    return files;
}

struct Changes {
    std::vector<std::string> added;
    std::vector<std::string> removed;
    bool operator==(const Changes& other) const { return added == other.added && removed == other.removed; }
};

std::ostream& operator<<(std::ostream& out, const Changes& changes)
{
    for (const std::string& path : changes.added)
        out << "\n  added " << path;
    for (const std::string& path : changes.removed)
        out << "\n  removed " << path;
    return out;
}

Changes changesBetween(const std::set<std::string>& before, const std::set<std::string>& after)
{
    Changes changes;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(changes.added));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(changes.removed));
    return changes;
}

Changes changesSince(const std::set<std::string>& before)
{
    return changesBetween(before, driveSnapshot());
}

// Shortcuts saved under Wine start winemenubuilder, which writes menu entries
// into the Linux home; this prefix is the suite's own, so switch it off here.
class QuietShell : public testing::Environment {
    void SetUp() override
    {
        HKEY key;
        if (RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\DllOverrides", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr) != ERROR_SUCCESS)
            return;
        RegSetValueExA(key, "winemenubuilder.exe", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1);
        RegCloseKey(key);
    }
};
testing::Environment* const quietShell = testing::AddGlobalTestEnvironment(new QuietShell);

}  // namespace

TEST(UninstallPartly, RemovesTheRecordedFilesLinksAndEmptyFoldersAndKeepsLaterFiles)
{
    createDirectoryChain((quickLaunchFolder() + "\\").c_str(), 0, nullptr, nullptr);
    Product product;
    std::string folder = "C:\\tests\\Partly";
    removeTree(folder);
    installProduct(product, folder);
    ASSERT_EQ(presentKeys(product.name), 8);

    // After the install: the product wrote a file of its own and an empty folder,
    // a recorded file went away, and one became read-only; a later setup was
    // cut short while it wrote the uninstaller.
    writeText(folder + "\\Data\\user.dat", "the user's own data");
    writeText(folder + "\\Uninstall.exe.part", "half an uninstaller");
    CreateDirectoryA((folder + "\\Empty").c_str(), nullptr);
    ASSERT_TRUE(DeleteFileA((folder + "\\Docs\\Deep\\notes.txt").c_str()));
    SetFileAttributesA((folder + "\\ReadMe.txt").c_str(), FILE_ATTRIBUTE_READONLY);

    ASSERT_TRUE(startUninstall(folder));
    EXPECT_EQ(setup.cleanRegistry, 1);
    EXPECT_EQ(setup.fileCount, 4);
    EXPECT_EQ(setup.folderFileCount, 7);  // four recorded, Uninstall.exe, its temporary file and user.dat
    std::vector<std::string> links = recordedLinks();
    ASSERT_EQ(links.size(), 6u);  // two in the group plus the uninstaller's own, three sets of one
    for (const std::string& link : links)
        EXPECT_TRUE(fileExists(link)) << link;
    std::string groupFolder = setup.programsFolder;

    ProgressWindow progress;
    EXPECT_TRUE(runUninstall());

    // The uninstaller goes after the links and the registry entries.
    Lines expected = joined({deleteLines({folder + "\\vxclass.exe", folder + "\\ReadMe.txt",
                                          folder + "\\Docs\\Getting Started.txt", folder + "\\Data\\cache.bin"}),
                             deleteLines(links), {"Clean registry"},
                             deleteLines({folder + "\\Uninstall.exe.part", folder + "\\Uninstall.exe"}), {"Completed"}});
    EXPECT_EQ(progress.lines(), expected);
    int total = 12 + 6 + 4;
    EXPECT_EQ(progress.upper(), total);
    EXPECT_EQ(progress.position(), total);
    EXPECT_EQ(windowText(setup.progressStatus), "Completed");

    EXPECT_TRUE(fileExists(folder + "\\Data\\user.dat"));
    for (const char* gone : {"\\vxclass.exe", "\\ReadMe.txt", "\\Docs", "\\Empty", "\\Data\\cache.bin",
                             "\\Uninstall.exe", "\\Uninstall.exe.part"})
        EXPECT_FALSE(fileExists(folder + gone)) << gone;
    for (const std::string& link : links)
        EXPECT_FALSE(fileExists(link)) << link;
    EXPECT_FALSE(fileExists(groupFolder));
    EXPECT_TRUE(fileExists(specialFolder(CSIDL_COMMON_PROGRAMS)));
    EXPECT_TRUE(fileExists(quickLaunchFolder()));
    EXPECT_EQ(presentKeys(product.name), 0);
    removeTree(folder);
}

TEST(UninstallPartly, AnotherVersionInTheProductKeyLeavesTheRegistryAlone)
{
    Product product;
    product.allLinkSets = false;
    std::string folder = "C:\\tests\\OtherVersion";
    removeTree(folder);
    installProduct(product, folder);
    // A later install of another version took the product key over.
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("Software\\" + product.name).c_str(), 0, KEY_SET_VALUE, &key),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Version", 0, REG_SZ, reinterpret_cast<const BYTE*>("1.0"), 4);
    RegCloseKey(key);

    ASSERT_TRUE(startUninstall(folder));
    EXPECT_EQ(setup.cleanRegistry, 0);
    ProgressWindow progress;
    runUninstall();
    Lines lines = progress.lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Completed");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Clean registry"), 0);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Clean registry failed!"), 0);
    EXPECT_EQ(presentKeys(product.name), 8);
    EXPECT_FALSE(fileExists(folder));
    for (const auto& key : productKeys(product.name))
        deleteKeyTree(key.first, key.second.c_str());
}

TEST(UninstallPartly, RecordedNamesThatClimbOutOfTheFolderAreLeftAlone)
{
    std::string base = freshFolder("Climb");
    std::string folder = base + "\\Product";
    for (const char* file : {"\\outside.txt", "\\Product\\inside.txt", "\\Product\\Sub\\deeper.txt"})
        writeText(base + file, "x");
    resetSetupState();
    copyField(setup.installDir, folder.c_str());
    for (const char* name : {"inside.txt", "..\\outside.txt", "Sub\\..\\..\\outside.txt", "Sub\\deeper.txt"}) {
        FileNameNode* node = appendNode(setup.installedFiles);
        copyField(node->name, name);
    }
    setup.fileCount = 4;
    setup.cleanRegistry = 0;
    ProgressWindow progress;
    runUninstall();
    EXPECT_EQ(progress.lines(), joined({deleteLines({folder + "\\inside.txt", folder + "\\Sub\\deeper.txt"}),
                                        {"Can't delete: " + folder + "\\Uninstall.exe", "Completed"}}));
    EXPECT_TRUE(fileExists(base + "\\outside.txt"));
    EXPECT_FALSE(fileExists(folder));
    removeTree(base);
}

namespace {

// A record of version 1.0 of productName in folder, which holds the one file.
void recordOneFile(SetupData& record, const char* productName, const std::string& folder, const char* file)
{
    writeText(folder + "\\" + file, "installed");
    copyField(record.productName, productName);
    copyField(record.productVersion, "1.0");
    copyField(record.installDir, folder.c_str());
    copyField(appendNode(record.installedFiles)->name, file);
    record.fileCount = 1;
}

// folder\Uninstall.exe: the built stub followed by the record of data.
bool writeUninstallerWith(const std::string& folder, const SetupData& data)
{
    std::vector<uint8_t> stub;
    FILE* file = readFileBytes(stubPath(), stub) ? fopen((folder + "\\Uninstall.exe").c_str(), "wb") : nullptr;
    if (!file)
        return false;
    bool written = fwrite(stub.data(), 1, stub.size(), file) == stub.size() && writeUninstallRecord(file, data);
    return fclose(file) == 0 && written;
}

}  // namespace

// A forged record behind a real Uninstall.exe: installed-file names and link
// paths that lead out of the folder, and a program group folder that climbs.
// Whatever the user chooses, nothing outside the folder is touched.
TEST(UninstallAll, HostileRecordLeavesEverythingOutsideTheFolder)
{
    for (uint8_t deleteAll : {0, 1}) {
        SCOPED_TRACE(deleteAll ? "Delete All" : "Delete Partly");
        std::string base = freshFolder("Hostile");
        std::string folder = base + "\\Product";
        // Plain files show a delete; read-only hidden ones an attribute reset.
        struct Canary {
            const char* name;
            DWORD attributes;
        };
        const DWORD ReadOnlyHidden = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN;
        const Canary canaries[] = {{"\\canary.txt", 0}, {"\\canary.lnk", 0}, {"\\Keep\\canary.txt", ReadOnlyHidden},
                                   {"\\Product.txt", ReadOnlyHidden}};
        for (const Canary& canary : canaries) {
            writeText(base + canary.name, "canary");
            if (canary.attributes)
                SetFileAttributesA((base + canary.name).c_str(), canary.attributes);
        }
        CreateDirectoryA((base + "\\Empty").c_str(), nullptr);
        writeText(folder + "\\inside.txt", "installed");
        writeText(folder + "\\Sub\\deeper.txt", "installed");

        SetupData record;
        copyField(record.productName, "Vorlix Hostile");
        copyField(record.productVersion, "1.0");
        copyField(record.installDir, folder.c_str());
        for (const char* name : {"inside.txt", "..\\canary.txt", "Sub/../../canary.txt", "Sub\\..\\..\\canary.txt",
                                 "..\\Keep\\canary.txt", "..\\Product.txt", "Sub\\deeper.txt"}) {
            copyField(appendNode(record.installedFiles)->name, name);
            ++record.fileCount;
        }
        // The group folder climbs to an empty folder beside the product's.
        copyField(record.programsFolder, (folder + "\\..\\Empty").c_str());
        const std::string links[] = {base + "\\canary.txt", folder + "\\..\\canary.lnk", "canary.lnk",
                                     base + "/Product/../canary.lnk"};
        LinkList* lists[] = {&record.groupLinks, &record.startMenuLinks, &record.desktopLinks,
                             &record.quickLaunchLinks};
        for (int i = 0; i < 4; ++i) {
            copyField(appendNode(lists[i]->nodes)->path, links[i].c_str());
            lists[i]->count = 1;
        }
        ASSERT_TRUE(writeUninstallerWith(folder, record));

        // The real working directory holds a file of the bare link name.
        char previous[MAX_PATH];
        GetCurrentDirectoryA(MAX_PATH, previous);
        SetCurrentDirectoryA(base.c_str());
        ASSERT_TRUE(startUninstall(folder));
        EXPECT_EQ(setup.fileCount, 2);
        setup.deleteAll = deleteAll;
        ProgressWindow progress;
        runUninstall();
        SetCurrentDirectoryA(previous);

        for (const Canary& canary : canaries) {
            DWORD attributes = GetFileAttributesA((base + canary.name).c_str());
            EXPECT_NE(attributes, INVALID_FILE_ATTRIBUTES) << canary.name;
            EXPECT_EQ(attributes & ReadOnlyHidden, canary.attributes) << canary.name;
        }
        EXPECT_TRUE(fileExists(base + "\\Empty"));
        EXPECT_FALSE(fileExists(folder)) << "the folder itself goes in both modes";
        for (const Canary& canary : canaries)
            SetFileAttributesA((base + canary.name).c_str(), FILE_ATTRIBUTE_NORMAL);
        removeTree(base);
    }
}

// The installation folder holds Data, a Unix symbolic link to a folder of
// canaries, which Wine shows as a folder and reparse point; the test's shell
// wrapper makes it in LINK_TEST_FOLDER (a Unix path) beside Canaries, whose
// canary.txt is read-only. Wine cannot remove such a link through
// RemoveDirectoryA (it answers as for the non-empty target), so Delete All
// reports the link and keeps the folder; on Windows the link goes with it.
TEST(UninstallLinks, AFolderLinkIsALeafThatNoWalkEnters)
{
    const char* unixFolder = getenv("LINK_TEST_FOLDER");
    if (!unixFolder)
        GTEST_SKIP() << "LINK_TEST_FOLDER is not set (the CTest entry prepares it)";
    std::string base = std::string("Z:") + unixFolder;
    std::replace(base.begin(), base.end(), '/', '\\');
    std::string folder = base + "\\Product";
    std::string canaries = base + "\\Canaries";
    std::string link = folder + "\\Data";
    ASSERT_EQ(GetFileAttributesA(link.c_str()) & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT),
              DWORD(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT));

    for (uint8_t deleteAll : {0, 1}) {
        SCOPED_TRACE(deleteAll ? "Delete All" : "Delete Partly");
        SetupData record;
        recordOneFile(record, "Vorlix Links", folder, "inside.txt");
        ASSERT_TRUE(writeUninstallerWith(folder, record));

        int scanned = 0;
        ASSERT_TRUE(startUninstall(folder, &scanned));
        EXPECT_EQ(scanned, 3) << "inside.txt, Uninstall.exe and the link as one entry";
        setup.deleteAll = deleteAll;
        ProgressWindow progress;
        runUninstall();
        Lines lines = progress.lines();

        for (const char* canary : {"\\canary.txt", "\\Deep\\deeper.txt"}) {
            EXPECT_TRUE(fileExists(canaries + canary)) << canary;
        }
        EXPECT_TRUE(GetFileAttributesA((canaries + "\\canary.txt").c_str()) & FILE_ATTRIBUTE_READONLY)
            << "the scan left the link's target alone";
        EXPECT_FALSE(fileExists(folder + "\\inside.txt"));
        EXPECT_FALSE(fileExists(folder + "\\Uninstall.exe"));
        for (const std::string& line : lines)
            EXPECT_EQ(line.find(canaries), std::string::npos) << line;
        if (deleteAll) {
            bool linkGone = !fileExists(link);
            EXPECT_EQ(fileExists(folder), !linkGone);
            std::string linkLine = (linkGone ? "Remove folder: " : "Can't delete: ") + link;
            EXPECT_EQ(std::count(lines.begin(), lines.end(), linkLine), 1) << linkLine;
        } else {
            // The link is not a recorded file: it and its folder stay.
            EXPECT_TRUE(fileExists(link));
        }
    }
}

TEST(UninstallAll, RemovesTheWholeTreeWithLaterFiles)
{
    Product product;
    product.allLinkSets = false;
    std::string folder = "C:\\tests\\All";
    removeTree(folder);
    installProduct(product, folder);
    writeText(folder + "\\Data\\user.dat", "the user's own data");
    SetFileAttributesA((folder + "\\Data\\user.dat").c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN);

    ASSERT_TRUE(startUninstall(folder));
    EXPECT_EQ(setup.folderFileCount, 7);
    setup.deleteAll = 1;
    std::vector<std::string> links = recordedLinks();
    // The folder's own entries as the system lists them, the uninstaller among them.
    Lines listed;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*.*").c_str(), &entry);
    ASSERT_NE(find, INVALID_HANDLE_VALUE);
    do {
        if (entry.cFileName[0] != '.')
            listed.push_back(folder + "\\" + entry.cFileName);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    // Delete All keeps the uninstaller for last: killed before, the uninstall can be run again.
    auto uninstaller = std::find(listed.begin(), listed.end(), folder + "\\Uninstall.exe");
    ASSERT_NE(uninstaller, listed.end());
    std::rotate(uninstaller, uninstaller + 1, listed.end());
    ProgressWindow progress;
    runUninstall();

    Lines lines = progress.lines();
    // Delete All goes in listing order, the uninstaller last.
    Lines topLevel;
    for (const std::string& line : lines) {
        size_t colon = line.find(": ");
        std::string path = colon == std::string::npos ? "" : line.substr(colon + 2);
        if (path.size() > folder.size() + 1 && path.compare(0, folder.size() + 1, folder + "\\") == 0 &&
            path.find('\\', folder.size() + 1) == std::string::npos)
            topLevel.push_back(path);
    }
    EXPECT_EQ(topLevel, listed);
    // Every file and folder of the tree gets its line, the folder itself the last one before the links.
    std::set<std::string> expectedTreeLines;
    for (const char* file : {"\\vxclass.exe", "\\ReadMe.txt", "\\Docs\\Getting Started.txt",
                             "\\Docs\\Deep\\notes.txt", "\\Data\\cache.bin", "\\Data\\user.dat", "\\Uninstall.exe"})
        expectedTreeLines.insert("Delete file: " + folder + file);
    for (const char* sub : {"\\Docs\\Deep", "\\Docs", "\\Data"})
        expectedTreeLines.insert("Remove folder: " + folder + sub);
    ASSERT_EQ(lines.size(), expectedTreeLines.size() + 1 + links.size() + 2);
    EXPECT_EQ(std::set<std::string>(lines.begin(), lines.begin() + expectedTreeLines.size()), expectedTreeLines);
    EXPECT_EQ(lines[expectedTreeLines.size()], "Remove folder: " + folder);
    EXPECT_EQ(Lines(lines.end() - 2, lines.end()), (Lines{"Clean registry", "Completed"}));
    EXPECT_FALSE(fileExists(folder));
    int total = 12 + static_cast<int>(links.size()) + 7;
    EXPECT_EQ(progress.upper(), total);
    EXPECT_EQ(progress.position(), total);
}

TEST(UninstallAll, DottedEntriesAndAFileThatCannotGoKeepTheirFolders)
{
    Product product;
    product.allLinkSets = false;
    std::string folder = "C:\\tests\\Dotted";
    removeTree(folder);
    installProduct(product, folder);
    writeText(folder + "\\.settings\\state.ini", "kept");
    writeText(folder + "\\Docs\\.notes", "kept too");

    ASSERT_TRUE(startUninstall(folder));
    EXPECT_EQ(setup.folderFileCount, 6);  // dotted entries are neither scanned nor counted
    setup.deleteAll = 1;
    ProgressWindow progress;
    // Held open without sharing delete once the start-up scan has passed.
    HANDLE held = CreateFileA((folder + "\\Data\\cache.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    runUninstall();
    CloseHandle(held);

    Lines lines = progress.lines();
    auto has = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(has("Can't delete: " + folder + "\\Data\\cache.bin"));
    EXPECT_TRUE(has("Can't delete: " + folder + "\\Docs"));
    EXPECT_TRUE(has("Can't delete: " + folder + "\\Data"));
    EXPECT_TRUE(has("Delete file: " + folder + "\\Docs\\Getting Started.txt"));
    EXPECT_TRUE(has("Remove folder: " + folder + "\\Docs\\Deep"));
    // The folder's own line closes the tree, before the shortcuts.
    size_t own = std::find(lines.begin(), lines.end(), "Can't delete: " + folder) - lines.begin();
    ASSERT_LT(own, lines.size());
    EXPECT_EQ(lines[own + 1], "Delete file: " + recordedLinks().front());
    EXPECT_TRUE(fileExists(folder + "\\.settings\\state.ini"));
    EXPECT_TRUE(fileExists(folder + "\\Docs\\.notes"));
    EXPECT_TRUE(fileExists(folder + "\\Data\\cache.bin"));
    EXPECT_FALSE(fileExists(folder + "\\vxclass.exe"));
    EXPECT_FALSE(fileExists(folder + "\\Uninstall.exe"));
    // The bar ends at its total even though more entries than files were stepped.
    EXPECT_EQ(progress.position(), progress.upper());
    removeTree(folder);
}

// A folder name below a vendor folder, a group below one too, and a group
// shortcut in a folder of the group: the install makes every folder and the
// link in the innermost one; the
// uninstall, in either mode, removes the shortcut's folder with the group and
// the vendor folder once nothing else is in it, and keeps one that holds
// another product.
TEST(UninstallNested, VendorFolderAndShortcutFolderAreMadeAndGoWhenEmpty)
{
    struct Case {
        const char* what;
        uint8_t deleteAll;
        bool otherProduct;  // another product's folder in the vendor folder
    };
    const Case cases[] = {
        {"Delete Partly", 0, false},
        {"Delete All", 1, false},
        {"Delete Partly beside another product", 0, true},
        {"Delete All beside another product", 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Product product;
        product.allLinkSets = false;
        product.folderName = "Acme Vendor\\Vorlix Nested";
        product.groupLinkName = "Tools\\Vorlix Class";
        product.groupName = "Acme Vendor\\Vorlix Nested";
        std::string vendor = specialFolder(CSIDL_PROGRAM_FILES) + "\\Acme Vendor";
        std::string folder = vendor + "\\Vorlix Nested";
        std::string vendorGroup = specialFolder(CSIDL_COMMON_PROGRAMS) + "\\Acme Vendor";
        std::string group = vendorGroup + "\\Vorlix Nested";
        removeTree(vendor);
        removeTree(vendorGroup);
        if (c.otherProduct)
            writeText(vendor + "\\Other Product\\other.exe", "another product of the vendor");
        installProduct(product, folder, true);

        std::string link = group + "\\Tools\\Vorlix Class.lnk";
        std::string target;
        std::string workingFolder;
        ASSERT_TRUE(readLink(link, target, workingFolder)) << link;
        EXPECT_EQ(target, folder + "\\vxclass.exe");
        EXPECT_EQ(workingFolder, folder);
        EXPECT_TRUE(fileExists(group + "\\Read Me.lnk"));

        ASSERT_TRUE(startUninstall(folder));
        EXPECT_EQ(std::string(setup.programsFolder), group);
        EXPECT_EQ(linkPathsOf(setup.groupLinks),
                  (std::vector<std::string>{link, group + "\\Read Me.lnk",
                                            group + "\\Uninstall  " + product.name + ".lnk"}));
        setup.deleteAll = c.deleteAll;
        ProgressWindow progress;
        runUninstall();
        Lines lines = progress.lines();
        EXPECT_EQ(lines.back(), "Completed");

        EXPECT_FALSE(fileExists(folder));
        EXPECT_FALSE(fileExists(group + "\\Tools"));
        EXPECT_FALSE(fileExists(group));
        EXPECT_EQ(fileExists(vendor), c.otherProduct);
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Remove folder: " + vendor), c.otherProduct ? 0 : 1);
        if (c.otherProduct) {
            EXPECT_TRUE(fileExists(vendor + "\\Other Product\\other.exe"));
        }
        EXPECT_TRUE(fileExists(specialFolder(CSIDL_PROGRAM_FILES)));
        EXPECT_TRUE(fileExists(specialFolder(CSIDL_COMMON_PROGRAMS)));
        removeTree(vendor);
        removeTree(vendorGroup);
    }
}

// A program group without a name: the group's links go straight into the
// Programs folder, a shortcut's own folder with them, and the uninstall
// removes the links and that folder but never the Programs folder.
TEST(UninstallNested, AGroupWithoutANameUsesTheProgramsFolderItself)
{
    Product product;
    product.allLinkSets = false;
    product.name = "Vorlix Ungrouped";
    product.groupName = "";
    product.groupLinkName = "Vorlix Ungrouped Tools\\Vorlix Class";
    std::string folder = "C:\\tests\\Ungrouped";
    std::string programs = specialFolder(CSIDL_COMMON_PROGRAMS);
    removeTree(folder);
    std::set<std::string> before = driveSnapshot();
    installProduct(product, folder);
    std::string link = programs + "\\Vorlix Ungrouped Tools\\Vorlix Class.lnk";
    std::string target;
    std::string workingFolder;
    ASSERT_TRUE(readLink(link, target, workingFolder)) << link;
    EXPECT_EQ(target, folder + "\\vxclass.exe");
    EXPECT_TRUE(fileExists(programs + "\\Uninstall  Vorlix Ungrouped.lnk"));

    ASSERT_TRUE(startUninstall(folder));
    EXPECT_EQ(std::string(setup.programsFolder), programs);
    ProgressWindow progress;
    runUninstall();
    EXPECT_EQ(progress.lines().back(), "Completed");
    EXPECT_EQ(changesSince(before), Changes{});
    EXPECT_TRUE(fileExists(programs));
}

// Shell folders redirected to a share (\\server\share\...): the links a
// record names there, made by the stub's own link code, are deleted and
// logged as those under a drive letter, and a group shortcut's folder goes
// with its group. Wine reaches \\server\share through the prefix's
// dosdevices\unc\server\share; its shell cannot resolve a shell folder set
// to a share, so the record is written here instead of by an install.
TEST(UninstallShare, LinksUnderFoldersOnAShareAreDeletedAndLogged)
{
    const char* prefix = getenv("WINEPREFIX");
    if (!prefix)
        GTEST_SKIP() << "WINEPREFIX is not set: no share to reach";
    std::string unc = std::string("Z:") + prefix + "\\dosdevices\\unc\\vorlixserver\\profiles";
    std::replace(unc.begin(), unc.end(), '/', '\\');
    const std::string profile = "\\\\vorlixserver\\profiles\\Ann";
    const std::string group = profile + "\\Programs\\Vorlix Share";
    const std::string links[] = {group + "\\Tools\\Vorlix Class.lnk", profile + "\\Start Menu\\Vorlix Class.lnk",
                                 profile + "\\Desktop\\Vorlix Class.lnk",
                                 profile + "\\AppData\\Microsoft\\Internet Explorer\\Quick Launch\\Vorlix Class.lnk"};
    for (const char* folder : {"\\Programs\\", "\\Start Menu\\", "\\Desktop\\",
                               "\\AppData\\Microsoft\\Internet Explorer\\Quick Launch\\"})
        ASSERT_NE(createDirectoryChain((unc + "\\Ann" + folder).c_str(), 0, nullptr, nullptr), 0) << folder;
    ASSERT_TRUE(fileExists(profile + "\\Desktop")) << "the share is not reachable";

    std::string folder = freshFolder("Share");
    SetupData record;
    recordOneFile(record, "Vorlix Share", folder, "vxclass.exe");
    copyField(record.programsFolder, group.c_str());
    LinkList* lists[] = {&record.groupLinks, &record.startMenuLinks, &record.desktopLinks, &record.quickLaunchLinks};
    resetSetupState();
    copyField(setup.installDir, (folder + "\\").c_str());
    CoInitialize(nullptr);
    for (int i = 0; i < 4; ++i) {
        createDirectoryChain(links[i].c_str(), static_cast<int>(profile.size()), nullptr, nullptr);
        ASSERT_TRUE(createShortcut((folder + "\\vxclass.exe").c_str(), links[i].c_str())) << links[i];
        copyField(appendNode(lists[i]->nodes)->path, links[i].c_str());
        lists[i]->count = 1;
    }
    CoUninitialize();
    for (const std::string& link : links) {
        std::string target;
        std::string workingFolder;
        EXPECT_TRUE(readLink(link, target, workingFolder)) << link;
        EXPECT_EQ(target, folder + "\\vxclass.exe");
    }
    ASSERT_TRUE(writeUninstallerWith(folder, record));

    ASSERT_TRUE(startUninstall(folder));
    EXPECT_EQ(recordedLinks(), std::vector<std::string>(std::begin(links), std::end(links)));
    ProgressWindow progress;
    runUninstall();
    Lines lines = progress.lines();
    for (const std::string& link : links) {
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Delete file: " + link), 1) << link;
        EXPECT_FALSE(fileExists(link)) << link;
    }
    EXPECT_FALSE(fileExists(group));
    for (const char* kept : {"\\Programs", "\\Start Menu", "\\Desktop", "\\AppData\\Microsoft\\Internet Explorer\\Quick Launch"})
        EXPECT_TRUE(fileExists(profile + kept)) << kept;
    EXPECT_FALSE(fileExists(folder));
    removeTree(unc);
}

TEST(UninstallWorker, ThreadHandsTheFinalTextsToTheFrameAndPressesNext)
{
    Product product;
    product.allLinkSets = false;
    std::string folder = "C:\\tests\\Thread";
    removeTree(folder);
    installProduct(product, folder);
    ASSERT_TRUE(startUninstall(folder));

    // A frame of this thread that records what the worker sends it.
    struct Frame {
        static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
        {
            auto* events = reinterpret_cast<std::vector<std::string>*>(GetWindowLongPtrA(window, GWLP_USERDATA));
            if (message == WM_WIZARD_FINAL_TEXTS) {
                events->push_back("texts " + std::to_string(LOWORD(wParam)) + " " + std::to_string(HIWORD(wParam)) +
                                  " enable " + std::to_string(lParam) + " next enabled " +
                                  std::to_string(IsWindowEnabled(GetDlgItem(window, IDC_NEXT))));
                // As the wizard frame does: the button to leave with is enabled here.
                EnableWindow(GetDlgItem(window, static_cast<int>(lParam)), TRUE);
            }
            if (message == WM_COMMAND)
                events->push_back("command " + std::to_string(LOWORD(wParam)) + " next enabled " +
                                  std::to_string(IsWindowEnabled(GetDlgItem(window, IDC_NEXT))));
            return DefWindowProcA(window, message, wParam, lParam);
        }
    };
    WNDCLASSA frameClass = {};
    frameClass.lpfnWndProc = Frame::proc;
    frameClass.hInstance = GetModuleHandleA(nullptr);
    frameClass.lpszClassName = "UninstallTestFrame";
    RegisterClassA(&frameClass);
    std::vector<std::string> events;
    setup.frameWindow = CreateWindowExA(0, "UninstallTestFrame", "", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
    SetWindowLongPtrA(setup.frameWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&events));
    HWND next = CreateWindowExA(0, "BUTTON", "Next", WS_CHILD | WS_DISABLED, 0, 0, 50, 20, setup.frameWindow,
                                reinterpret_cast<HMENU>(IDC_NEXT), GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(next, nullptr);
    ProgressWindow progress;

    HANDLE thread = CreateThread(nullptr, 0, uninstallThreadMain, nullptr, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(waitProcess(thread, 60000, nullptr));
    CloseHandle(thread);

    EXPECT_EQ(events, (std::vector<std::string>{"texts 36 37 enable 1003 next enabled 0",
                                                "command 1003 next enabled 1"}));
    EXPECT_EQ(progress.lines().back(), "Completed");
    EXPECT_FALSE(fileExists(folder));
    DestroyWindow(setup.frameWindow);
}

TEST(UninstallRoundTrip, InstallThenDeletePartlyLeavesThePrefixAsBefore)
{
    createDirectoryChain((quickLaunchFolder() + "\\").c_str(), 0, nullptr, nullptr);
    Product product;
    std::set<std::string> before = driveSnapshot();
    ASSERT_EQ(presentKeys(product.name), 0);

    std::string folder = specialFolder(CSIDL_PROGRAM_FILES) + "\\" + product.name;
    installProduct(product, folder);
    EXPECT_EQ(presentKeys(product.name), 8);
    EXPECT_FALSE(changesSince(before) == Changes{});

    ASSERT_TRUE(startUninstall(folder));
    ProgressWindow progress;
    runUninstall();
    EXPECT_EQ(progress.lines().back(), "Completed");

    EXPECT_EQ(changesSince(before), Changes{});
    EXPECT_EQ(presentKeys(product.name), 0);
}

TEST(RegistryCleanup, TableOfRegistryStates)
{
    struct Case {
        const char* name;
        std::vector<std::string> missing;  // keys of the eight not written
        std::vector<std::string> extra;    // further keys written below them
        std::vector<std::pair<std::string, std::string>> changed;  // keys whose value another program set since
        bool result;
        std::vector<std::string> staying;  // keys still there afterwards
    };
    const std::string productName = "Vorlix Cleanup";
    const std::string productKey = "Software\\" + productName;
    const std::string folder = "C:\\Program Files\\Vorlix Cleanup";
    const Case cases[] = {
        {"all eight as an install writes them, a ProgID with an extra verb", {}, {"Vorlix_vxw\\Shell\\Print\\Command"},
         {}, true, {}},
        {"one extension missing", {".vxw"}, {}, {}, false, {}},
        {"one ProgID missing", {"Vorlix_vote"}, {}, {}, false, {}},
        {"product key missing", {productKey}, {}, {}, false, {}},
        {"product key with a subkey", {}, {productKey + "\\Settings"}, {}, false, {productKey}},
        {"an extension another program has taken over", {}, {}, {{".vot", "OtherApp.Vote"}}, true, {".vot"}},
        {"an extension whose case alone differs is still ours", {}, {}, {{".vxr", "VORLIX_VXR"}}, true, {}},
        {"a ProgID whose open command another program rewrote", {}, {},
         {{"Vorlix_vxw\\Shell\\Open\\Command", "\"C:\\Other\\other.exe\" \"%1\""}}, true, {"Vorlix_vxw"}},
        {"a ProgID opening the program of another folder", {}, {},
         {{"Vorlix_vxr\\Shell\\Open\\Command", "\"C:\\Elsewhere\\vxplayer.exe\" \"%1\""}}, true,
         {"Vorlix_vxr"}},
    };
    auto rootOf = [&](const std::string& key) {
        return key.compare(0, 9, "Software\\") == 0 ? HKEY_LOCAL_MACHINE : HKEY_CLASSES_ROOT;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetSetupState();
        copyField(setup.productName, productName.c_str());
        copyField(setup.installDir, folder.c_str());
        // A record without its registrations: the product's built-in file types.
        ASSERT_TRUE(addBuiltInRegistrations(setup.registrations));
        // Every key with the value an install gives it.
        std::vector<std::pair<std::string, std::string>> keys;
        for (const auto& key : productKeys(productName))
            if (rootOf(key.second) == HKEY_LOCAL_MACHINE)
                keys.push_back({key.second, "x"});
        for (const RegistrationNode* node = setup.registrations.head; node; node = node->next) {
            const Registration& type = node->entry;
            if (type.kind != FileTypeKind)
                continue;
            char command[FileTypeCommandWidth];
            ASSERT_TRUE(fileTypeCommand(type, folder.c_str(), command));
            keys.push_back({type.extension, type.progId});
            keys.push_back({std::string(type.progId) + "\\DefaultIcon", "x"});
            keys.push_back({std::string(type.progId) + "\\Shell\\Open\\Command", command});
        }
        for (const std::string& extra : c.extra)
            keys.push_back({extra, "x"});
        for (auto& key : keys)
            for (const auto& changed : c.changed)
                if (key.first == changed.first)
                    key.second = changed.second;
        for (const auto& key : keys) {
            bool skip = false;
            for (const std::string& missing : c.missing)
                skip |= key.first == missing || key.first.compare(0, missing.size() + 1, missing + "\\") == 0;
            if (skip)
                continue;
            HKEY handle;
            ASSERT_EQ(RegCreateKeyExA(rootOf(key.first), key.first.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                                      nullptr),
                      ERROR_SUCCESS);
            RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(key.second.c_str()),
                           static_cast<DWORD>(key.second.size() + 1));
            RegCloseKey(handle);
        }

        EXPECT_EQ(removeRegistryEntries(), c.result);
        for (const auto& key : productKeys(productName)) {
            bool stays = std::find(c.staying.begin(), c.staying.end(), key.second) != c.staying.end();
            EXPECT_EQ(keyExists(key.first, key.second), stays) << key.second;
        }
        for (const std::string& key : c.staying)
            deleteKeyTree(rootOf(key), key.c_str());
    }
}

TEST(RegistryCleanup, KeyTreeWithASubkeyThatCannotGoEnds)
{
    // A chain of subkeys whose full path outgrows a path buffer: the walk
    // cannot name the deepest ones, passes over them and gives up on the rest.
    std::string path = "Vorlix_vote";
    std::string name(60, 'k');
    HKEY parent;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &parent,
                              nullptr),
              ERROR_SUCCESS);
    for (int depth = 0; depth < 6; ++depth) {
        std::string level = name + std::to_string(depth);
        path += "\\" + level;
        HKEY child;
        ASSERT_EQ(RegCreateKeyExA(parent, level.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &child, nullptr),
                  ERROR_SUCCESS)
            << depth;
        RegCloseKey(parent);
        parent = child;
    }
    RegCloseKey(parent);
    HKEY handle;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "Vorlix_vote\\Shell\\Open\\Command", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &handle, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(handle);

    EXPECT_FALSE(deleteKeyTree(HKEY_CLASSES_ROOT, "Vorlix_vote"));
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, "Vorlix_vote"));
    EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, "Vorlix_vote\\Shell"));
    HKEY deepest = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_CLASSES_ROOT, "Vorlix_vote", 0, KEY_READ, &deepest), ERROR_SUCCESS);
    DWORD subkeys = 0;
    RegQueryInfoKeyA(deepest, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                     nullptr, nullptr);
    RegCloseKey(deepest);
    EXPECT_EQ(subkeys, 1u);  // the chain's first level, which could not go
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "Vorlix_vote");
    EXPECT_FALSE(deleteKeyTree(HKEY_CLASSES_ROOT, "Vorlix_nothing"));
}

TEST(ProtectedFolder, TableOfFolders)
{
    std::string programFiles = specialFolder(CSIDL_PROGRAM_FILES);
    std::string windows = specialFolder(CSIDL_WINDOWS);
    std::string programs = specialFolder(CSIDL_PROGRAMS);
    std::string upper = programs;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return static_cast<char>(toupper(c)); });
    std::string profile = specialFolder(CSIDL_PROFILE);
    // The 8.3 name, lower case, with forward slashes: "c:/progra~1".
    char shortName[MAX_PATH] = "";
    ASSERT_GT(GetShortPathNameA(programFiles.c_str(), shortName, MAX_PATH), 0u);
    std::string shortProgramFiles = shortName;
    ASSERT_NE(shortProgramFiles.find('~'), std::string::npos) << shortProgramFiles;
    for (char& c : shortProgramFiles)
        c = c == '\\' ? '/' : static_cast<char>(tolower(static_cast<unsigned char>(c)));
    // The 64-bit Program Files, which a 32-bit program's folder ids do not
    // name on 64-bit Windows; absent on 32-bit Windows.
    char nativeProgramFiles[MAX_PATH] = "";
    GetEnvironmentVariableA("ProgramW6432", nativeProgramFiles, MAX_PATH);
    struct Case {
        std::string folder;
        bool protectedFolder;
    } cases[] = {
        {shortProgramFiles, true},
        {nativeProgramFiles[0] ? nativeProgramFiles : programFiles, true},
        {"\\\\server\\share", true},
        {"\\\\server\\share\\", true},
        {"\\\\server\\share\\Vorlix Classroom", false},
        {"C:", true},
        {"C:\\", true},
        {"c:\\\\", true},
        {"D:", true},
        {"", true},
        {programFiles, true},
        {programFiles + "\\", true},
        {programFiles + "\\Vorlix\\..", true},
        {windows, true},
        {specialFolder(CSIDL_SYSTEM), true},
        {specialFolder(CSIDL_COMMON_APPDATA), true},
        {specialFolder(CSIDL_PROGRAM_FILES_COMMON), true},
        {profile, true},
        {profile.substr(0, profile.rfind('\\')), true},  // holds every profile
        {specialFolder(CSIDL_DESKTOPDIRECTORY), true},
        {specialFolder(CSIDL_COMMON_DESKTOPDIRECTORY), true},
        {specialFolder(CSIDL_PERSONAL), true},
        {programs, true},
        {upper, true},
        {specialFolder(CSIDL_COMMON_PROGRAMS), true},
        {specialFolder(CSIDL_STARTMENU), true},
        {specialFolder(CSIDL_COMMON_STARTMENU), true},
        {programFiles + "\\Vorlix Classroom", false},
        {programs + "\\Vorlix Classroom", false},
        {"C:\\tests\\Tool", false},
        {"C:\\tests", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isProtectedFolder(c.folder.c_str()), c.protectedFolder) << '"' << c.folder << '"';
}

TEST(ProtectedFolder, DeleteAllOnAShellFolderOrADriveRootRemovesOnlyTheRecordedFiles)
{
    struct Case {
        std::string folder;      // as given to the install
        std::string uninstallDir; // as the uninstaller passes it back
    } cases[] = {
        {specialFolder(CSIDL_COMMON_DOCUMENTS), specialFolder(CSIDL_COMMON_DOCUMENTS)},
        {"C:", "C:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string base = c.uninstallDir;
        // Someone else's files and an empty folder of someone else.
        writeText(base + "\\Unrelated\\keep.txt", "not the product's");
        CreateDirectoryA((base + "\\Unrelated Empty").c_str(), nullptr);
        std::set<std::string> before = driveSnapshot();

        Product product;
        product.allLinkSets = false;
        installProduct(product, c.folder);
        ASSERT_TRUE(startUninstall(c.uninstallDir));
        EXPECT_EQ(setup.folderFileCount, 5);  // the recorded files only
        setup.deleteAll = 1;
        ProgressWindow progress;
        runUninstall();

        Lines lines = progress.lines();
        EXPECT_EQ(std::find(lines.begin(), lines.end(), "Remove folder: " + c.uninstallDir), lines.end());
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Can't delete: " + c.uninstallDir), lines.end());
        EXPECT_EQ(lines.back(), "Completed");
        EXPECT_EQ(changesSince(before), Changes{});
        EXPECT_TRUE(fileExists(base + "\\Unrelated\\keep.txt"));
        EXPECT_TRUE(fileExists(base + "\\Unrelated Empty"));
        removeTree(base + "\\Unrelated");
        RemoveDirectoryA((base + "\\Unrelated Empty").c_str());
    }
}

namespace {

// Installs product (without the Start menu, desktop and Quick Launch links)
// into folder and opens one of its files as the product's running program
// would; the handle, with the drive as it was before the open.
HANDLE installAndHoldAFile(Product& product, const std::string& folder, std::set<std::string>& before)
{
    product.allLinkSets = false;
    removeTree(folder);
    installProduct(product, folder);
    before = driveSnapshot();
    return CreateFileA((folder + "\\Docs\\Getting Started.txt").c_str(), GENERIC_READ,
                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, 0, nullptr);
}

}  // namespace

TEST(UninstallStartup, FileHeldOpenStopsTheRealUninstallerBeforeAnythingGoes)
{
    Product product;
    std::string folder = "C:\\tests\\Held";
    std::set<std::string> before;
    HANDLE held = installAndHoldAFile(product, folder, before);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    // The launcher copies itself to the temporary folder and starts the copy,
    // which refuses; the launcher ends with the code of a file in use.
    HANDLE launcher = startProcess("\"" + folder + "\\Uninstall.exe\"");
    ASSERT_TRUE(launcher);
    MessageBoxInfo box;
    ASSERT_TRUE(answerMessageBox("Prompt!", IDOK, 20000, &box));
    EXPECT_EQ(box.text,
              "Some files that need to be uninstalled are currently in use!\n\nClose this applications and retry.");
    DWORD code = 0;
    EXPECT_TRUE(waitProcess(launcher, 20000, &code));
    EXPECT_EQ(code, static_cast<DWORD>(ExitCode::FileInUse));
    CloseHandle(launcher);
    CloseHandle(held);
    waitUntil([] { return findTopWindow(nullptr, nullptr) == nullptr; }, 5000);

    EXPECT_EQ(changesSince(before), Changes{});
    EXPECT_EQ(presentKeys(product.name), 8);
}

// Uninstall.exe is sealed with the record it was written with: a record
// changed since, even in a way the reader takes (a letter of the product
// name), is refused before the uninstall page shows, and nothing goes.
TEST(UninstallStartup, ARecordChangedSinceTheInstallIsRefusedBeforeAnythingGoes)
{
    Product product;
    product.allLinkSets = false;
    std::string folder = "C:\\tests\\Changed";
    removeTree(folder);
    installProduct(product, folder);
    std::set<std::string> before = driveSnapshot();

    std::vector<uint8_t> stub;
    ASSERT_TRUE(readFileBytes(stubPath(), stub));
    FILE* file = fopen((folder + "\\Uninstall.exe").c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    int letter = 0;
    ASSERT_EQ(fseek(file, static_cast<long>(stub.size()) + 1, SEEK_SET), 0);
    letter = fgetc(file);
    ASSERT_EQ(fseek(file, static_cast<long>(stub.size()) + 1, SEEK_SET), 0);
    fputc(letter ^ 0x20, file);
    fclose(file);

    HANDLE launcher = startProcess("\"" + folder + "\\Uninstall.exe\"");
    ASSERT_TRUE(launcher);
    MessageBoxInfo box;
    ASSERT_TRUE(answerMessageBox("Error!", IDOK, 20000, &box));
    EXPECT_EQ(box.text, "Initializtion failed!");
    // A damaged uninstaller: the number the system has for a damaged package.
    DWORD code = 0;
    EXPECT_TRUE(waitProcess(launcher, 20000, &code));
    EXPECT_EQ(code, static_cast<DWORD>(ExitCode::DamagedSetup));
    CloseHandle(launcher);
    waitUntil([] { return findTopWindow(nullptr, nullptr) == nullptr; }, 5000);
    EXPECT_EQ(changesSince(before), Changes{});
    EXPECT_EQ(presentKeys(product.name), 8);
}

namespace {

std::string lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), [](char c) { return static_cast<char>(tolower(c)); });
    return text;
}

// The registry as regedit exports it, one line per value, each behind the
// path of its key in lower case ("key|value line"), and one per key; the
// subtrees that the system itself changes while programs run (its caches,
// its random seed) are left out.
std::set<std::string> exportedRegistry(const std::string& scratch, const char* root)
{
    static const char* const volatileKeys[] = {"hkey_local_machine\\software\\microsoft\\cryptography",
                                               "hkey_local_machine\\software\\microsoft\\windows\\currentversion\\explorer",
                                               "hkey_local_machine\\software\\wine"};
    std::string path = scratch + "\\export.reg";
    DeleteFileA(path.c_str());
    EXPECT_EQ(runProcess("regedit.exe /E \"" + path + "\" \"" + root + "\""), 0) << root;
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readFileBytes(path, bytes)) << root;
    // UTF-16 with its byte order mark; the product's texts are ASCII.
    std::string text;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
        text += bytes[i + 1] ? '?' : static_cast<char>(bytes[i]);
    std::set<std::string> lines;
    std::string key;
    bool skipped = false;
    for (const std::string& line : outputLines(text)) {
        if (line.size() > 2 && line[0] == '[') {
            key = lower(line.substr(1, line.size() - 2));
            skipped = false;
            for (const char* prefix : volatileKeys)
                skipped |= key.compare(0, strlen(prefix), prefix) == 0;
            if (!skipped)
                lines.insert(key + "\\");
        } else if (!line.empty() && !skipped && line[0] != ';' && line.compare(0, 7, "Windows") != 0) {
            lines.insert(key + "|" + line);
        }
    }
    DeleteFileA(path.c_str());
    return lines;
}

// The machine's registry as a program sees it: its Software and the classes.
std::set<std::string> registrySnapshot()
{
    std::string scratch = freshFolder("registry");
    std::set<std::string> lines = exportedRegistry(scratch, "HKEY_LOCAL_MACHINE\\Software");
    std::set<std::string> classes = exportedRegistry(scratch, "HKEY_CLASSES_ROOT");
    lines.insert(classes.begin(), classes.end());
    return lines;
}

Changes registryChangesSince(const std::set<std::string>& before)
{
    return changesBetween(before, registrySnapshot());
}

// Another program's document type, as it registers it.
void registerOtherProgramsType(const char* extension)
{
    for (const auto& key : std::vector<std::pair<std::string, std::string>>{
             {extension, "OtherApp.Vote"}, {"OtherApp.Vote\\Shell\\Open\\Command", "\"C:\\Other\\vote.exe\" \"%1\""}})
    {
        HKEY handle;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.first.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &handle,
                                  nullptr),
                  ERROR_SUCCESS);
        RegSetValueExA(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(key.second.c_str()),
                       static_cast<DWORD>(key.second.size() + 1));
        RegCloseKey(handle);
    }
}

std::string classDefault(const char* key)
{
    std::string value;
    readRegistryString(HKEY_CLASSES_ROOT, key, nullptr, value);
    return value;
}

// Starts the uninstall of folder as the wizard does and runs its worker to
// the end, which must clean the registry and complete.
void uninstallCleanly(const std::string& folder)
{
    if (!startUninstall(folder)) {
        ADD_FAILURE() << "the uninstall of " << folder << " does not start";
        return;
    }
    ProgressWindow progress;
    runUninstall();
    Lines lines = progress.lines();
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Clean registry"), 1);
    EXPECT_TRUE(!lines.empty() && lines.back() == "Completed");
}

// Whether any host message reported a failure (its second byte 1).
bool anyFailure(const std::vector<HostMessage>& messages)
{
    for (const HostMessage& message : messages)
        if (((message.code >> 8) & 0xFF) == 1)
            return true;
    return false;
}

}  // namespace

TEST(VendorProduct, ASetupThatDeclaresNothingRegistersNothingAndLeavesNothingBehind)
{
    createDirectoryChain((quickLaunchFolder() + "\\").c_str(), 0, nullptr, nullptr);
    registerOtherProgramsType(".vot");
    Product acme;
    acme.name = "Acme Paint";
    acme.version = "3";
    acme.groupName = "Acme Paint";
    acme.mainExe = "acmepaint.exe";
    acme.files = {"acmepaint.exe", "ReadMe.txt"};
    acme.registrations = "";
    std::string folder = specialFolder(CSIDL_PROGRAM_FILES) + "\\Acme Paint";
    std::string system = specialFolder(CSIDL_SYSTEM) + "\\";
    std::set<std::string> files = driveSnapshot();
    std::set<std::string> keys = registrySnapshot();

    std::vector<HostMessage> messages = installProduct(acme, folder);
    EXPECT_FALSE(anyFailure(messages));
    ASSERT_GE(messages.size(), 2u);
    EXPECT_EQ(messages[messages.size() - 2].code, 0x50009u);
    EXPECT_EQ(messages[messages.size() - 2].text, "Register components");
    EXPECT_EQ(classDefault(".vot"), "OtherApp.Vote");
    for (const char* key : {".vxr", ".vxw", "Vorlix_vxr", "Vorlix_vxw", "Vorlix_vote"})
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, key)) << key;
    // What the install added: its folder, its links and its two keys, nothing in the system folder.
    for (const std::string& added : changesSince(files).added)
        EXPECT_EQ(added.find(lower(system)), std::string::npos) << added;
    Changes installed = registryChangesSince(keys);
    EXPECT_TRUE(installed.removed.empty()) << installed;
    for (const std::string& added : installed.added)
        EXPECT_TRUE(added.find("\\acme paint") != std::string::npos) << added;

    uninstallCleanly(folder);
    EXPECT_EQ(changesSince(files), Changes{});
    EXPECT_EQ(registryChangesSince(keys), Changes{});
}

TEST(VendorProduct, DeclaredComponentsRunAsListedAndAnotherProgramsTypeSurvivesTheUninstall)
{
    Product product;
    product.name = "Vorlix Declared";
    product.registrations += "\r\n[Components]\r\nvximage.dll = DllRegisterServer\r\n"
                             "vxprinst.dll = InstallVorlixVPrinter, here, com\r\n";
    product.modules = {"vximage.dll", "vxprinst.dll"};
    std::string folder = "C:\\tests\\Declared";
    removeTree(folder);
    std::string system = specialFolder(CSIDL_SYSTEM) + "\\";

    std::vector<HostMessage> messages = installProduct(product, folder);
    EXPECT_FALSE(anyFailure(messages));
    std::string marker;
    // Registered where it was left: in the installation folder, not the system folder.
    EXPECT_TRUE(readRegistryString(HKEY_LOCAL_MACHINE, "Software\\Vorlix\\FixtureMarkers", "vximage.dll", marker));
    EXPECT_EQ(lower(marker), lower(folder + "\\vximage.dll"));
    EXPECT_TRUE(fileExists(folder + "\\vximage.dll"));
    EXPECT_FALSE(fileExists(system + "vximage.dll"));
    EXPECT_TRUE(readRegistryString(HKEY_LOCAL_MACHINE, "Software\\Vorlix\\FixtureMarkers", "vxprinst.dll", marker));
    // Only what the manifest names: no other module.
    EXPECT_FALSE(fileExists(system + "vxproxy.ocx"));
    EXPECT_EQ(classDefault(".vot"), "Vorlix_vote");
    EXPECT_EQ(classDefault("Vorlix_vxw"), "Whiteboard");
    EXPECT_EQ(lower(classDefault("Vorlix_vxr\\Shell\\Open\\Command")),
              lower("\"" + folder + "\\vxclass.exe\" \"%1\""));

    // Another program takes the poll documents over after the install.
    registerOtherProgramsType(".vot");
    uninstallCleanly(folder);
    EXPECT_EQ(classDefault(".vot"), "OtherApp.Vote");
    EXPECT_TRUE(keyExists(HKEY_CLASSES_ROOT, "OtherApp.Vote\\Shell\\Open\\Command"));
    for (const char* key : {".vxr", ".vxw", "Vorlix_vxr", "Vorlix_vxw", "Vorlix_vote"})
        EXPECT_FALSE(keyExists(HKEY_CLASSES_ROOT, key)) << key;
}

namespace {

std::vector<uint8_t> fileOf(const std::string& path)
{
    std::vector<uint8_t> bytes;
    readFileBytes(path, bytes);
    return bytes;
}

// The demo product as scripts/demo.sh packs it: its folder with the modules
// and companion programs of the test program's folder in product\modules.
std::string packDemo(const std::string& scratch)
{
    std::string demo = "Z:" + std::string(DEMO_FOLDER);
    std::replace(demo.begin(), demo.end(), '/', '\\');
    std::string stage = scratch + "\\demo";
    EXPECT_EQ(runProcess("xcopy.exe /E /I /Q \"" + demo + "\" \"" + stage + "\""), 0);
    CreateDirectoryA((stage + "\\product\\modules").c_str(), nullptr);
    for (const char* module : {"qedit.dll", "vxproxy.ocx", "vximage.dll", "vxgrabber.ax", "vxprinst.dll",
                               "vxplayer.exe", "vxboard.exe", "vxpolledit.exe"})
        EXPECT_TRUE(CopyFileA((binFolder() + module).c_str(), (stage + "\\product\\modules\\" + module).c_str(),
                              FALSE))
            << module;
    std::string setupPath = scratch + "\\VorlixClassroomSetup.exe";
    EXPECT_EQ(runProcess("\"" + binFolder() + "mksetup.exe\" build \"" + stage + "\\demo.ini\" --stub \"" +
                         stubPath() + "\" -o \"" + setupPath + "\" --quiet"),
              0);
    return setupPath;
}

// The same setup without its registrations: the bare layout, for which the
// stub runs its built-in list. The list is the last thing in the file.
std::string withoutRegistrations(const std::string& setupPath)
{
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(readFileBytes(setupPath, bytes));
    for (size_t offset = bytes.size() >= 16 ? bytes.size() - 16 : 0; offset > 0; --offset) {
        uint32_t length = bytes[offset + 4] | bytes[offset + 5] << 8 | bytes[offset + 6] << 16 |
                          uint32_t(bytes[offset + 7]) << 24;
        if (memcmp(&bytes[offset], "EXTN", 4) == 0 && offset + 8 + uint64_t(length) == bytes.size()) {
            bytes.resize(offset);
            break;
        }
    }
    // Nor a seal, as a packer that writes the layout alone leaves the slot.
    int64_t slot = findSlot(bytes.data(), bytes.size(), SetupMarker);
    EXPECT_GE(slot, 0);
    if (slot >= 0)
        memset(&bytes[size_t(slot) + SlotLengthOffset], 0, SlotSize - SlotLengthOffset);
    std::string bare = setupPath.substr(0, setupPath.size() - 4) + "-bare.exe";
    EXPECT_TRUE(writeFileBytes(bare, bytes));
    return bare;
}

// The host messages with the installation folder named alike.
std::vector<std::string> messagesIn(const std::vector<HostMessage>& messages, const std::string& folder)
{
    std::vector<std::string> lines;
    for (const HostMessage& message : messages) {
        std::string text = message.text;
        for (size_t at; (at = text.find(folder)) != std::string::npos;)
            text.replace(at, folder.size(), "<folder>");
        lines.push_back(std::to_string(message.code) + " " + text);
    }
    return lines;
}

}  // namespace

// The demo's manifest declares the operations the stub runs for a package
// without a list: the install reports the same, step by step, and registers
// the same.
TEST(DemoProduct, TheDeclaredListInstallsAsTheBuiltInOne)
{
    createDirectoryChain((quickLaunchFolder() + "\\").c_str(), 0, nullptr, nullptr);
    std::string scratch = freshFolder("demo");
    std::string declared = packDemo(scratch);
    std::string bare = withoutRegistrations(declared);
    ASSERT_LT(fileOf(bare).size(), fileOf(declared).size());
    std::string system = specialFolder(CSIDL_SYSTEM) + "\\";

    std::vector<HostMessage> builtIn = runSetupRecorded(bare, "C:\\tests\\DemoBuiltIn");
    std::string icon;
    ASSERT_TRUE(readRegistryString(HKEY_CLASSES_ROOT, "Vorlix_vxw\\DefaultIcon", nullptr, icon));
    for (const char* module : {"vximage.dll", "vxgrabber.ax"})
        ASSERT_TRUE(DeleteFileA((system + module).c_str())) << module;
    std::vector<HostMessage> fromList = runSetupRecorded(declared, "C:\\tests\\DemoDeclared");

    EXPECT_FALSE(anyFailure(fromList));
    EXPECT_EQ(messagesIn(fromList, "C:\\tests\\DemoDeclared"), messagesIn(builtIn, "C:\\tests\\DemoBuiltIn"));
    EXPECT_EQ(fileOf(system + "vximage.dll"), fileOf(binFolder() + "vximage.dll"));
    EXPECT_FALSE(fileExists("C:\\tests\\DemoDeclared\\vximage.dll")) << "moved into the system folder";
    EXPECT_TRUE(fileExists("C:\\tests\\DemoDeclared\\vxproxy.ocx"));
    EXPECT_FALSE(fileExists("C:\\tests\\DemoDeclared\\qedit.dll"));
    EXPECT_EQ(classDefault(".vot"), "Vorlix_vote");
    EXPECT_EQ(classDefault("Vorlix_vxw"), "Vorlix Whiteboard");
    EXPECT_EQ(lower(classDefault("Vorlix_vxw\\DefaultIcon")), lower("C:\\tests\\DemoDeclared\\vxboard.exe,0"));
    EXPECT_EQ(lower(icon), lower("C:\\tests\\DemoBuiltIn\\vxboard.exe,0"));
    removeTree(scratch);
}

namespace {

const char* const EntryKeyPrefix = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";

// Walks the uninstall wizard of product with its default choice: Uninstall, then Finish.
bool walkUninstallWizard(const Product& product)
{
    std::string caption = product.name + " " + product.version + " Uninstall";
    HWND frame = waitForWindow("#32770", caption.c_str(), 60000);
    if (!frame)
        return false;
    auto nextReads = [frame](const char* text) {
        return waitUntil([&] { return controlText(frame, IDC_NEXT) == text && isControlEnabled(frame, IDC_NEXT); },
                         60000);
    };
    if (!nextReads("&Uninstall"))
        return false;
    pressButton(frame, IDC_NEXT);
    if (!nextReads("&Finish"))
        return false;
    pressButton(frame, IDC_NEXT);
    return waitForWindowGone(frame, 60000);
}

// Everything of the product is gone: the folder (a moment after the
// uninstaller's end), its links, its registry keys, and the temporary copy.
void expectProductGone(const Product& product, const std::string& folder, const std::set<std::string>& before)
{
    EXPECT_EQ(presentKeys(product.name), 0);
    EXPECT_TRUE(goneSoon(folder)) << folder;
    EXPECT_TRUE(waitUntil([] { return temporaryCopies().empty(); }, 10000)) << "a zz~ copy stays";
    EXPECT_EQ(changesSince(before), Changes{});
}

}  // namespace

// The system's own tool for installed programs lists the entry and removes
// the product through its UninstallString: the wizard, then nothing left.
TEST(WaitedUninstall, WinesUninstallerListsTheEntryAndRemovesTheProduct)
{
    createDirectoryChain((quickLaunchFolder() + "\\").c_str(), 0, nullptr, nullptr);
    Product product;
    std::set<std::string> before = driveSnapshot();
    std::string folder = specialFolder(CSIDL_PROGRAM_FILES) + "\\" + product.name;
    installProduct(product, folder);

    std::string scratch = freshFolder("wine uninstaller");
    std::string output;
    EXPECT_EQ(runCaptured("uninstaller.exe --list", scratch + "\\list.txt", output), 0);
    std::vector<std::string> lines = outputLines(output);
    std::string listed = product.name + "|||" + product.name + " " + product.version;
    EXPECT_NE(std::find(lines.begin(), lines.end(), listed), lines.end()) << output;

    HANDLE tool = startProcess("uninstaller.exe --remove \"" + product.name + "\"");
    ASSERT_TRUE(tool);
    EXPECT_TRUE(walkUninstallWizard(product));
    DWORD code = 1;
    EXPECT_TRUE(waitProcess(tool, 60000, &code));
    CloseHandle(tool);
    EXPECT_EQ(code, 0u);
    removeTree(scratch);
    expectProductGone(product, folder, before);
}

namespace {

// A window procedure for the status line that counts the texts it is given.
struct StatusLineCount {
    static LRESULT CALLBACK proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_SETTEXT)
            ++updates;
        return CallWindowProcA(original, window, message, wParam, lParam);
    }
    static WNDPROC original;
    static int updates;
};
WNDPROC StatusLineCount::original = nullptr;
int StatusLineCount::updates = 0;

}  // namespace

// The log is paced by time, not by a pause after every step: the status line
// is set afresh at most once a pace (or a batch of lines), however fast or
// slow the machine, and still every line is in the list, in order, the bar
// at its end and the last line in view. The list is on show, as after "Show
// details".
TEST(UninstallWorker, ManyStepsShowAtMostOnceAPaceAndEveryLineIsLogged)
{
    const int files = 600;
    std::string folder = freshFolder("paced");
    resetSetupState();
    copyField(setup.installDir, folder.c_str());
    setup.cleanRegistry = 0;
    Lines expected;
    for (int i = 0; i < files; ++i) {
        std::string name = "file" + std::to_string(i) + ".txt";
        writeText(folder + "\\" + name, "content");
        FileNameNode* node = appendNode(setup.installedFiles);
        ASSERT_NE(node, nullptr);
        copyField(node->name, name.c_str());
        expected.push_back("Delete file: " + folder + "\\" + name);
    }
    writeText(folder + "\\Uninstall.exe", "the uninstaller");
    expected.push_back("Delete file: " + folder + "\\Uninstall.exe");
    expected.push_back("Completed");
    setup.fileCount = countPresentFiles(setup.installDir);
    ProgressWindow progress;
    ShowWindow(progress.window, SW_SHOWNOACTIVATE);
    ShowWindow(setup.logList, SW_SHOWNOACTIVATE);

    // The status line's own procedure counts how often it is set.
    StatusLineCount::original = reinterpret_cast<WNDPROC>(SetWindowLongPtrA(
        setup.progressStatus, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StatusLineCount::proc)));
    StatusLineCount::updates = 0;

    DWORD start = GetTickCount();
    runUninstall();
    DWORD elapsed = GetTickCount() - start;

    EXPECT_LE(StatusLineCount::updates, static_cast<int>(elapsed / LogPaceMs) + files / PacedBatchLines + 3)
        << "the status line set at every step, in " << elapsed << " ms";
    EXPECT_EQ(progress.lines(), expected);
    EXPECT_EQ(windowText(setup.progressStatus), "Completed");
    EXPECT_EQ(progress.position(), progress.upper());
    RECT client;
    GetClientRect(setup.logList, &client);
    LRESULT itemHeight = SendMessageA(setup.logList, LB_GETITEMHEIGHT, 0, 0);
    ASSERT_GT(itemHeight, 0);
    LRESULT top = SendMessageA(setup.logList, LB_GETTOPINDEX, 0, 0);
    EXPECT_GE(top + client.bottom / itemHeight + 1, static_cast<LRESULT>(expected.size())) << "the last line in view";
    EXPECT_FALSE(fileExists(folder));
}

namespace {

// Runs commandLine to its end, noting whether any window showed meanwhile.
long runWatched(const std::string& commandLine, const char* workingFolder, bool* windowShown)
{
    *windowShown = false;
    HANDLE process = startProcess(commandLine, workingFolder);
    if (!process)
        return -3;
    DWORD code = 1;
    DWORD start = GetTickCount();
    while (WaitForSingleObject(process, 10) == WAIT_TIMEOUT && GetTickCount() - start < 60000)
        *windowShown |= findTopWindow(nullptr, nullptr) != nullptr;
    bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0 && GetExitCodeProcess(process, &code);
    if (!ended)
        TerminateProcess(process, 1);
    CloseHandle(process);
    return ended ? static_cast<long>(code) : -2;
}

// The lines of a run's log without their times, "0xCODE TEXT", the exit
// code's line last.
Lines logLines(const std::string& path)
{
    RunLog log = readRunLog(path);
    EXPECT_EQ(log.unstamped, 0) << path;
    Lines lines;
    for (const HostMessage& step : log.steps) {
        char code[16];
        snprintf(code, sizeof code, "0x%05X", static_cast<unsigned>(step.code));
        lines.push_back(std::string(code) + " " + step.text);
    }
    if (!log.last.empty() && log.last.compare(0, 2, "0x") != 0)
        lines.push_back(log.last);
    return lines;
}

Lines withCode(const char* code, const Lines& lines)
{
    Lines coded;
    for (const std::string& line : lines)
        coded.push_back(std::string(code) + " " + line);
    return coded;
}

std::string quietUninstallString(const std::string& productName)
{
    std::string command;
    EXPECT_TRUE(readRegistryString(HKEY_LOCAL_MACHINE, (EntryKeyPrefix + productName).c_str(),
                                   "QuietUninstallString", command));
    return command;
}

}  // namespace

// What a deployment tool runs: the entry's QuietUninstallString, waited for.
// It shows nothing and returns with 0 once the product is gone; the
// uninstaller's file and the folder follow a moment later, and no
// temporary copy stays.
TEST(WaitedUninstall, QuietUninstallStringRemovesTheProductBeforeItReturns)
{
    createDirectoryChain((quickLaunchFolder() + "\\").c_str(), 0, nullptr, nullptr);
    Product product;
    std::set<std::string> before = driveSnapshot();
    std::string folder = specialFolder(CSIDL_PROGRAM_FILES) + "\\" + product.name;
    installProduct(product, folder);
    ASSERT_TRUE(startUninstall(folder));
    std::vector<std::string> links = recordedLinks();
    ASSERT_EQ(links.size(), 6u);

    std::string command = quietUninstallString(product.name);
    EXPECT_EQ(command, "\"" + folder + "\\Uninstall.exe\" /S");
    bool windowShown = true;
    EXPECT_EQ(runWatched(command, nullptr, &windowShown), ExitCode::Success);
    EXPECT_FALSE(windowShown);
    // At the return: the files, the links and the registry entries.
    for (const std::string& file : product.files)
        EXPECT_FALSE(fileExists(folder + "\\" + file)) << file;
    for (const std::string& link : links)
        EXPECT_FALSE(fileExists(link)) << link;
    expectProductGone(product, folder, before);
}

// The silent uninstall's log, given relative to the caller's folder: every
// step of Delete Partly with its code, as the wizard's list shows them, then
// the exit code.
TEST(WaitedUninstall, SilentUninstallLogsEveryStepWithItsCodeAndTheExitCodeLast)
{
    Product product;
    std::string folder = "C:\\tests\\Silent Log";
    removeTree(folder);
    installProduct(product, folder);
    ASSERT_TRUE(startUninstall(folder));
    std::vector<std::string> recorded;
    for (const std::string& file : product.files)
        recorded.push_back(folder + "\\" + file);
    Lines expected = joined({withCode("0x60001", deleteLines(recorded)),
                             withCode("0x60001", deleteLines(recordedLinks())),
                             {"0x60003 Clean registry"},
                             withCode("0x60001", deleteLines({folder + "\\Uninstall.exe"})),
                             {"0x00000 Completed", "exit code 0"}});

    std::string scratch = freshFolder("log of a silent uninstall");
    bool windowShown = true;
    EXPECT_EQ(runWatched(quietUninstallString(product.name) + " /LOG=uninstall.log", scratch.c_str(), &windowShown),
              ExitCode::Success);
    EXPECT_FALSE(windowShown);
    Lines lines = logLines(scratch + "\\uninstall.log");
    ASSERT_GE(lines.size(), expected.size());
    EXPECT_EQ(Lines(lines.end() - static_cast<long>(expected.size()), lines.end()), expected);
    EXPECT_TRUE(goneSoon(folder));
    removeTree(scratch);
}

// A file in use refuses the silent uninstall before anything goes: no box,
// its code, and the refusal in the log.
TEST(WaitedUninstall, AFileInUseRefusesTheSilentUninstallWithItsCodeBeforeAnythingGoes)
{
    Product product;
    std::string folder = "C:\\tests\\Silent Held";
    std::set<std::string> before;
    HANDLE held = installAndHoldAFile(product, folder, before);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);

    std::string log = freshFolder("silent held log") + "\\uninstall.log";
    bool windowShown = true;
    EXPECT_EQ(runWatched(quietUninstallString(product.name) + " \"/LOG=" + log + "\"", nullptr, &windowShown),
              ExitCode::FileInUse);
    CloseHandle(held);
    EXPECT_FALSE(windowShown);
    Lines lines = logLines(log);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              "0x40106 Some files that need to be uninstalled are currently in use!  Close this applications and "
              "retry.");
    EXPECT_EQ(lines.back(), "exit code 32");
    EXPECT_EQ(changesSince(before), Changes{});
    EXPECT_EQ(presentKeys(product.name), 8);
    EXPECT_TRUE(waitUntil([] { return temporaryCopies().empty(); }, 10000)) << "a zz~ copy stays";
}

// The clean-up's step fails in both rows; the exit code tells whether
// anything of the product's registry stays: a key that cannot go (the
// product key with a subkey of another program) is a failure, keys gone
// before the uninstall (by hand, or a first uninstall cut short) are not.
TEST(WaitedUninstall, TableOfRegistryLeftoversAndTheSilentUninstallsExitCode)
{
    struct Case {
        const char* what;
        std::function<void(const std::string& productName)> prepare;
        int exitCode;
        int keysLeft;
    };
    const Case cases[] = {
        {"a subkey under the product key",
         [](const std::string& name) {
             HKEY key;
             ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ("Software\\" + name + "\\Plugins").c_str(), 0, nullptr, 0,
                                       KEY_WRITE, nullptr, &key, nullptr),
                       ERROR_SUCCESS);
             RegCloseKey(key);
         },
         ExitCode::InstallFailed, 1},
        {"the product key and the entry gone already",
         [](const std::string& name) {
             ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("Software\\" + name).c_str()), ERROR_SUCCESS);
             ASSERT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, (EntryKeyPrefix + name).c_str()), ERROR_SUCCESS);
         },
         ExitCode::Success, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Product product;
        product.allLinkSets = false;
        std::string folder = "C:\\tests\\Leftovers " + std::to_string(++index);
        removeTree(folder);
        installProduct(product, folder);
        std::string command = quietUninstallString(product.name);
        c.prepare(product.name);
        std::string log = freshFolder("leftovers log") + "\\uninstall.log";
        bool windowShown = true;
        EXPECT_EQ(runWatched(command + " \"/LOG=" + log + "\"", nullptr, &windowShown), c.exitCode);
        Lines lines = logLines(log);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "0x60103 Clean registry failed!"), lines.end());
        ASSERT_GE(lines.size(), 2u);
        EXPECT_EQ(lines[lines.size() - 2], "0x00000 Completed");
        EXPECT_EQ(lines.back(), "exit code " + std::to_string(c.exitCode));
        EXPECT_EQ(presentKeys(product.name), c.keysLeft);
        EXPECT_TRUE(goneSoon(folder));
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("Software\\" + product.name + "\\Plugins").c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, ("Software\\" + product.name).c_str());
    }
}
