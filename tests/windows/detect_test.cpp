// Existing-installation detection: version comparison, the product key read
// back from the real registry, the questions answered like a user, the
// uninstall refusal, the page table and the default folder.
#include <gtest/gtest.h>
#include <shlobj.h>
#include <array>
#include <cstring>
#include <string>
#include <thread>
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "automation.h"
#include "checks/existing_install.h"
#include "test_support.h"

namespace {

const char* const ProductName = "Vorlix Detect";
const char* const ProductKey = "Software\\Vorlix Detect";
const char* const ProductId = "{6F1C2A4E-3B7D-4C85-9E21-0A5D7B3C9F42}";
const char* const OtherCaseId = "{6f1c2a4e-3b7d-4c85-9e21-0a5d7b3c9f42}";
const char* const KeyFolder = "C:\\Apps\\Vorlix Detect";

struct ProductKeyValues {
    bool present;
    const char* installPath;
    const char* version;
    const char* guid;  // null: the value is missing
};

const ProductKeyValues NoKey = {false, nullptr, nullptr, nullptr};

void writeProductKey(const ProductKeyValues& values)
{
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, ProductKey);
    if (!values.present)
        return;
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const char* names[] = {"InstallPath", "Version", "GUID"};
    const char* data[] = {values.installPath, values.version, values.guid};
    for (int i = 0; i < 3; ++i)
        if (data[i])
            RegSetValueExA(key, names[i], 0, REG_SZ, reinterpret_cast<const BYTE*>(data[i]),
                           static_cast<DWORD>(strlen(data[i]) + 1));
    RegCloseKey(key);
}

std::string programFiles()
{
    char path[MAX_PATH];
    EXPECT_TRUE(getSpecialFolderPath(path, CSIDL_PROGRAM_FILES));
    return path;
}

// The owner every start-up box must have (hidden: a shown window takes seconds to go under Xvfb).
HWND createSplashStandIn()
{
    return CreateWindowExA(0, "STATIC", "splash", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

struct Question {
    bool shown = false;
    std::string caption;
    std::string text;
    bool ownedBySplash = false;
};

// Runs detectExistingInstall on a thread of its own, as the start-up would
// block in it, and answers its box from this thread.
bool detectAnswering(int button, Question& question)
{
    bool result = false;
    bool done = false;
    std::thread worker([&] {
        result = detectExistingInstall();
        done = true;
    });
    HWND box = nullptr;
    waitUntil(
        [&] {
            box = findTopWindow("#32770", nullptr);
            return box != nullptr || done;
        },
        10000);
    if (box) {
        Sleep(100);
        MessageBoxInfo info = readMessageBox(box);
        question.shown = true;
        question.caption = info.caption;
        question.text = info.text;
        question.ownedBySplash = GetWindow(box, GW_OWNER) == setup.splashWindow;
        PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    }
    waitUntil([&] { return done; }, 10000);
    worker.join();
    return result;
}

const char* const OlderQuestion =
    "The system is checked on your machine to install an older version, whether still continue installing this "
    "software?";
const char* const NewerQuestion =
    "The system is checked on your machine to install a newer version, whether still continue installing this "
    "software?";

// Enabled flags of the ten pages, in page id order.
using Pages = std::array<int, PageCount>;
const Pages InstallPages = {0, 1, 0, 1, 0, 0, 1, 0, 1, 1};
const Pages InstallPagesLocked = {0, 1, 0, 0, 0, 0, 1, 0, 1, 1};
const Pages InstallPagesWithGroup = {0, 1, 0, 1, 1, 0, 1, 0, 1, 1};
const Pages UninstallPages = {0, 0, 0, 0, 0, 0, 0, 1, 1, 1};
const Pages StartPages = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1};

Pages pagesNow()
{
    Pages pages{};
    for (const PageEnable& row : setup.pageEnableTable)
        pages[row.pageId] = row.enabled & 0xFF;
    return pages;
}

struct DetectCase {
    const char* name;
    bool uninstalling;
    ProductKeyValues key;
    const char* packageVersion;
    int answer;               // button pressed if a question comes
    const char* question;     // expected question text, null: none
    const char* questionCaption;
    bool result;
    const char* installDir;   // expected; "<default>" for the default folder
    uint8_t cleanRegistry;
    bool createGroupLinks;
    const Pages* pages;       // null when the run ends before the pages are set
};

}  // namespace

TEST(CompareVersions, TextualComparisonOfTheVersionKeys)
{
    struct Case {
        const char* first;
        const char* second;
        int expected;
    } cases[] = {
        {"1.9", "1.10", 1},
        {"1.10", "1.9", -1},
        {"10.0", "9.0", -1},
        {"2.0", "2.0.0", -1},
        {"2.0.0", "2.0", 1},
        {"2.0", "2.0", 0},
        {"Release 1.2", "Build 1.2", 0},
        {"v1.2-beta3", "1.2", 0},
        {"1.2.", "1.2", 1},
        {"1.0", "2.0", -1},
        {".5", "5", 0},
        {"", "", 0},
        {"abc", "xyz", 0},
        {"", "1", -1},
        {"1", "", 1},
        {"version", "0", -1},
        {"\xE9t\xE9 3.1", "3.1", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(compareVersions(c.first, c.second), c.expected) << '"' << c.first << "\" vs \"" << c.second << '"';
}

TEST(DetectExistingInstall, TableOfProductKeys)
{
    std::string tooLong(20, '1');
    std::string longest = "1.2.3.4.5.6.7.8.9.0";  // 19 characters: fits with its terminator
    const DetectCase cases[] = {
        {"no key", false, NoKey, "2.0", IDOK, nullptr, nullptr, true, "<default>", 1, false, &InstallPages},
        {"no key, program group", false, NoKey, "2.0", IDOK, nullptr, nullptr, true, "<default>", 1, true,
         &InstallPagesWithGroup},
        {"id differs in case only", false, {true, KeyFolder, "2.0", OtherCaseId}, "2.0", IDOK, nullptr, nullptr, true,
         "<default>", 1, false, &InstallPages},
        {"GUID missing", false, {true, KeyFolder, "2.0", nullptr}, "2.0", IDOK, nullptr, nullptr, true, "<default>",
         1, false, &InstallPages},
        {"same version", false, {true, KeyFolder, "2.0", ProductId}, "2.0", IDOK, nullptr, nullptr, true, KeyFolder,
         1, false, &InstallPages},
        {"older installed, OK", false, {true, KeyFolder, "1.0", ProductId}, "2.0", IDOK, OlderQuestion, "Prompt!",
         true, KeyFolder, 1, false, &InstallPagesLocked},
        {"older installed, Cancel", false, {true, KeyFolder, "1.0", ProductId}, "2.0", IDCANCEL, OlderQuestion,
         "Prompt!", false, "", 1, false, nullptr},
        {"newer installed (1.9 against 1.10), OK", false, {true, KeyFolder, "1.9", ProductId}, "1.10", IDOK,
         NewerQuestion, "Prompt!", true, KeyFolder, 1, false, &InstallPages},
        {"newer installed, Cancel", false, {true, KeyFolder, "2.0.1", ProductId}, "2.0", IDCANCEL, NewerQuestion,
         "Prompt!", false, "", 1, false, nullptr},
        {"version of 20 characters", false, {true, KeyFolder, tooLong.c_str(), ProductId}, tooLong.c_str(), IDOK,
         nullptr, nullptr, true, "<default>", 1, false, &InstallPages},
        {"version of 19 characters", false, {true, KeyFolder, longest.c_str(), ProductId}, longest.c_str(), IDOK,
         nullptr, nullptr, true, KeyFolder, 1, false, &InstallPages},

        {"uninstall, no key", true, NoKey, "2.0", IDOK, nullptr, nullptr, true, KeyFolder, 1, false,
         &UninstallPages},
        {"uninstall, other id", true, {true, KeyFolder, "2.0", OtherCaseId}, "2.0", IDOK, nullptr, nullptr, true,
         KeyFolder, 0, false, &UninstallPages},
        {"uninstall, older version in the key", true, {true, KeyFolder, "1.0", ProductId}, "2.0", IDOK, nullptr,
         nullptr, true, KeyFolder, 0, false, &UninstallPages},
        {"uninstall, newer version in the key", true, {true, KeyFolder, "3.0", ProductId}, "2.0", IDOK, nullptr,
         nullptr, true, KeyFolder, 0, false, &UninstallPages},
        {"uninstall, version of 20 characters", true, {true, KeyFolder, tooLong.c_str(), ProductId}, tooLong.c_str(),
         IDOK, nullptr, nullptr, true, KeyFolder, 1, false, &UninstallPages},
        {"uninstall, folder differs in case only", true, {true, "c:\\APPS\\vorlix detect", "2.0", ProductId}, "2.0",
         IDOK, nullptr, nullptr, true, KeyFolder, 1, false, &UninstallPages},
        {"uninstall, another folder", true, {true, "C:\\Apps\\Elsewhere", "2.0", ProductId}, "2.0", IDOK,
         "Initializtion failed!", "Error!", false, KeyFolder, 1, false, nullptr},
    };
    std::string defaultFolder = programFiles() + "\\Vorlix Tool";
    for (const DetectCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetSetupState();
        copyField(setup.productName, ProductName);
        copyField(setup.productId, ProductId);
        copyField(setup.productVersion, c.packageVersion);
        copyField(setup.folderName, "Vorlix Tool");
        setup.uninstalling = c.uninstalling;
        setup.createGroupLinks = c.createGroupLinks;
        if (c.uninstalling)
            copyField(setup.installDir, KeyFolder);
        writeProductKey(c.key);
        setup.splashWindow = createSplashStandIn();

        Question question;
        bool result = detectAnswering(c.answer, question);
        DestroyWindow(setup.splashWindow);

        EXPECT_EQ(result, c.result);
        EXPECT_EQ(question.shown, c.question != nullptr);
        if (c.question && question.shown) {
            EXPECT_EQ(question.text, c.question);
            EXPECT_EQ(question.caption, c.questionCaption);
            EXPECT_TRUE(question.ownedBySplash);
        }
        std::string expectedFolder = strcmp(c.installDir, "<default>") == 0 ? defaultFolder : c.installDir;
        EXPECT_EQ(std::string(setup.installDir), expectedFolder);
        EXPECT_EQ(setup.cleanRegistry, c.cleanRegistry);
        EXPECT_EQ(pagesNow(), c.pages ? *c.pages : StartPages);
    }
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, ProductKey);
}

TEST(DetectExistingInstall, ReadProductKeyGivesTheThreeTextsOrNothing)
{
    resetSetupState();
    copyField(setup.productName, ProductName);
    char path[260] = "untouched";
    char version[20] = "untouched";
    char id[40] = "untouched";
    writeProductKey({true, KeyFolder, "2.0", ProductId});
    ASSERT_TRUE(readProductKey(path, version, id));
    EXPECT_STREQ(path, KeyFolder);
    EXPECT_STREQ(version, "2.0");
    EXPECT_STREQ(id, ProductId);

    std::string longPath(260, 'p');
    const ProductKeyValues refused[] = {
        NoKey,
        {true, nullptr, "2.0", ProductId},
        {true, KeyFolder, nullptr, ProductId},
        {true, longPath.c_str(), "2.0", ProductId},
        {true, KeyFolder, "2.0", "{6F1C2A4E-3B7D-4C85-9E21-0A5D7B3C9F42}-and-more"},
    };
    for (const ProductKeyValues& values : refused) {
        writeProductKey(values);
        char p[260] = "untouched";
        char v[20] = "untouched";
        char i[40] = "untouched";
        EXPECT_FALSE(readProductKey(p, v, i)) << (values.installPath ? values.installPath : "(no path)");
        EXPECT_STREQ(p, "untouched");
    }
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, ProductKey);
}

TEST(DefaultFolder, ProgramFilesOrTheDriveC)
{
    const char* const Version = "Software\\Microsoft\\Windows\\CurrentVersion";
    resetSetupState();
    copyField(setup.folderName, "Vorlix Tool");
    char folder[260];

    defaultInstallDir(folder);
    EXPECT_EQ(std::string(folder), programFiles() + "\\Vorlix Tool");

    // The Windows 95 family reads the folder from the registry.
    setup.ntFamily = 0;
    std::string saved;
    ASSERT_TRUE(readRegistryString(HKEY_LOCAL_MACHINE, Version, "ProgramFilesDir", saved));
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, Version, 0, KEY_SET_VALUE, &key), ERROR_SUCCESS);
    const char* elsewhere = "D:\\Programme";
    RegSetValueExA(key, "ProgramFilesDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(elsewhere), 13);
    EXPECT_TRUE(programFilesDir(folder));
    EXPECT_STREQ(folder, elsewhere);
    defaultInstallDir(folder);
    EXPECT_STREQ(folder, "D:\\Programme\\Vorlix Tool");

    RegDeleteValueA(key, "ProgramFilesDir");
    EXPECT_FALSE(programFilesDir(folder));
    defaultInstallDir(folder);
    EXPECT_STREQ(folder, "C:\\Vorlix Tool");

    RegSetValueExA(key, "ProgramFilesDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(saved.c_str()),
                   static_cast<DWORD>(saved.size() + 1));
    RegCloseKey(key);
}
