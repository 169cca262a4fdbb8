// Start-up of the stub: exit codes, run modes, the uninstaller launcher,
// message boxes, the splash window and the shell helpers.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "app/entry.h"
#include "app/messages.h"
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "automation.h"
#include "resources/resource.h"
#include "test_support.h"

namespace {

struct RunModeCase {
    std::vector<const char*> args;
    unsigned marker;
    RunMode mode;
    bool accepted;
    bool unattended;
    bool uninstalling;
    INT_PTR hostWindow;
    const char* installDir;
};

}  // namespace

TEST(RunMode, StubWithoutPayloadExitsMinusOneWhateverTheCommandLine)
{
    for (const char* arguments : {"", " -d x 123", " C:\\Somewhere", " -D x 0 x C:\\x"})
        EXPECT_EQ(runProcess("\"" + stubPath() + "\"" + arguments), -1) << arguments;
}

TEST(RunMode, TableOfCommandLines)
{
    std::string longFolder(260, 'a');
    std::string longestFolder(259, 'b');
    const RunModeCase cases[] = {
        {{"setup.exe"}, SetupMarker, InstallWizard, true, false, false, 0, ""},
        {{"setup.exe"}, UninstallerMarker, UninstallLauncher, true, false, false, 0, ""},
        {{"setup.exe", "C:\\Program Files\\Tool"}, SetupMarker, UninstallWizard, true, false, true, 0,
         "C:\\Program Files\\Tool"},
        {{"u.exe", "C:\\Tool"}, UninstallerMarker, UninstallWizard, true, false, true, 0, "C:\\Tool"},
        {{"setup.exe", "-d"}, SetupMarker, UnattendedUpdate, true, true, false, 0, ""},
        {{"setup.exe", "-D", "x", "4242"}, SetupMarker, UnattendedUpdate, true, true, false, 4242, ""},
        {{"setup.exe", "-d", "x", "  77abc"}, SetupMarker, UnattendedUpdate, true, true, false, 77, ""},
        {{"setup.exe", "-d", "x", "0"}, SetupMarker, UnattendedUpdate, true, true, false, 0, ""},
        {{"setup.exe", "-d", "x", "text"}, SetupMarker, UnattendedUpdate, true, true, false, 0, ""},
        {{"setup.exe", "-d", "x", "12", "y"}, SetupMarker, UnattendedUpdate, true, true, false, 12, ""},
        {{"setup.exe", "-d", "x", "12", "y", "C:\\Target"}, SetupMarker, UnattendedUpdate, true, true, false, 12,
         "C:\\Target"},
        {{"setup.exe", "-d", "x", "12", "y", "C:\\Target", "z"}, SetupMarker, UnattendedUpdate, true, true, false,
         12, ""},
        {{"setup.exe", "-d", "x", "12", "y", longestFolder.c_str()}, SetupMarker, UnattendedUpdate, true, true,
         false, 12, longestFolder.c_str()},
        {{"setup.exe", "-d", "x", "12", "y", longFolder.c_str()}, SetupMarker, UnattendedUpdate, false, true,
         false, 12, ""},
        {{"setup.exe", longFolder.c_str()}, SetupMarker, UninstallWizard, false, false, true, 0, ""},
    };
    for (const RunModeCase& c : cases) {
        resetSetupState();
        std::vector<char*> argv;
        for (const char* arg : c.args)
            argv.push_back(const_cast<char*>(arg));
        RunMode mode;
        bool accepted = decideRunMode(static_cast<int>(argv.size()), argv.data(), c.marker, &mode);
        SCOPED_TRACE(testing::Message() << "args " << argv.size() << " first " << c.args.back());
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_EQ(setup.unattended != 0, c.unattended);
        EXPECT_EQ(setup.uninstalling != 0, c.uninstalling);
        EXPECT_EQ(reinterpret_cast<INT_PTR>(setup.hostWindow), c.hostWindow);
        EXPECT_STREQ(setup.installDir, c.installDir);
    }
}

TEST(RunMode, UnattendedWithoutHostEndsSilently)
{
    std::string folder = freshFolder("nohost");
    std::string setupFile = folder + "\\setup.exe";
    ASSERT_TRUE(writePatchedStub(setupFile, SetupMarker));
    for (const char* arguments : {" -d", " -d x 0", " -D x notanumber x C:\\x"})
        EXPECT_EQ(runProcess("\"" + setupFile + "\"" + arguments), 0) << arguments;
}

TEST(RunMode, UnattendedReportsChecksToTheHostWindowGivenAsArgumentThree)
{
    std::string folder = freshFolder("host");
    std::string setupFile = folder + "\\setup.exe";
    // A stub size at the end of the file: there is no package to read.
    ASSERT_TRUE(writePatchedStub(setupFile, SetupMarker));
    HostRecorder host;
    ASSERT_TRUE(createHostRecorder(host));
    EXPECT_EQ(runUnattended(host, setupFile), 0);
    destroyHostRecorder(host);
    ASSERT_EQ(host.messages.size(), 4u);
    EXPECT_EQ(host.messages[0].code, 0x10000u);
    EXPECT_EQ(host.messages[0].text, "Checking Operating System Version...");
    EXPECT_EQ(host.messages[1].code, 0x20000u);
    EXPECT_EQ(host.messages[2].code, 0x30000u);
    EXPECT_EQ(host.messages[2].text, "Checking Configuration...");
    EXPECT_EQ(host.messages[3].code, 0x40102u);
    EXPECT_EQ(host.messages[3].text, "Initializtion failed!");
}

TEST(Launcher, CopiesItselfToTempAndStartsTheCopyForItsFolder)
{
    std::string folder = freshFolder("launch me");
    std::string uninstaller = folder + "\\Uninstall.exe";
    ASSERT_TRUE(writePatchedStub(uninstaller, UninstallerMarker));
    char tempFolder[MAX_PATH];
    GetTempPathA(MAX_PATH, tempFolder);
    std::string pattern = std::string(tempFolder) + "zz~*";
    auto countCopies = [&] {
        int n = 0;
        WIN32_FIND_DATAA entry;
        HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
        if (find != INVALID_HANDLE_VALUE) {
            do
                ++n;
            while (FindNextFileA(find, &entry));
            FindClose(find);
        }
        return n;
    };
    int before = countCopies();

    EXPECT_EQ(runProcess("\"" + uninstaller + "\""), 0);
    EXPECT_EQ(countCopies(), before + 1);

    // The copy runs the uninstall wizard for the launcher's folder; here the
    // folder holds no record, so it refuses with its start-up failure.
    MessageBoxInfo box;
    ASSERT_TRUE(answerMessageBox("Error!", IDOK, 20000, &box));
    EXPECT_EQ(box.text, "Initializtion failed!");
}

TEST(MessageBoxes, CodesShowTheirCaptionTextAndButtons)
{
    resetSetupState();
    strcpy(setup.productName, "Vorlix Classroom");
    strcpy(setup.productVersion, "2.0");
    struct Case {
        StatusCode code;
        const char* argument;
        const char* caption;
        const char* text;
        std::vector<int> buttons;
        int defaultButton;
    } cases[] = {
        {0x100, nullptr, "Prompt!", "Are you sure you want to quit Vorlix Classroom 2.0 Setup?", {IDYES, IDNO}, IDNO},
        {0x10101, nullptr, "Prompt!",
         "This software can only run under Windows98/ME/2000/XP/2003/Vista Operating System!", {IDOK}, IDOK},
        {0x40001, nullptr, "Prompt!",
         "The system is checked on your machine to install an older version, whether still continue installing "
         "this software?",
         {IDOK, IDCANCEL}, IDOK},
        {0x40102, nullptr, "Error!", "Initializtion failed!", {IDOK}, IDOK},
        {0x40104, nullptr, "Warning!", "Install Path is too long!\n\nCan't create folder, please input it again.",
         {IDOK}, IDOK},
        {0x40106, nullptr, "Prompt!",
         "Some files that need to be uninstalled are currently in use!\n\nClose this applications and retry.",
         {IDOK}, IDOK},
        {0x40005, "Vorlix Classroom 2.0", "Warning!", "Are you sure you want to completely remove Vorlix Classroom 2.0?",
         {IDYES, IDNO}, IDNO},
        {0x40101, "C:\\setup.exe", "Error!",
         "Can't find the file(or one of its components)!\n\nPlease confirm whether the file path or name are "
         "correct.",
         {IDRETRY, IDCANCEL}, IDRETRY},
        {0x50106, "C:\\A\\", "Error!",
         "Create folder \"C:\\A\\\" failed!\n\nA filename can't have a long name, or contain any of the following "
         "characters:\n\n  \\/:*?\"\"<>|\n\nPlease select the folder over again.",
         {IDOK}, IDOK},
        {0x50108, "C:\\A\\b.txt", "Error!",
         "Error opening file for writing:\n\n\"C:\\A\\b.txt\"\n\nHit abort to abort installation, retry to retry "
         "writing the file, or ignore to skip this file.",
         {IDABORT, IDRETRY, IDIGNORE}, IDABORT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.code);
        int answer = -1;
        std::thread shower([&] {
            answer = c.argument ? showMessageWith(nullptr, c.argument, c.code) : showMessage(nullptr, c.code);
        });
        MessageBoxInfo box;
        int press = c.buttons.back();
        bool answered = answerMessageBox(c.caption, press, 10000, &box);
        shower.join();
        ASSERT_TRUE(answered);
        EXPECT_EQ(box.text, c.text);
        EXPECT_EQ(box.buttons, c.buttons);
        EXPECT_EQ(box.defaultButton, c.defaultButton);
        EXPECT_EQ(answer, press);
    }
}

TEST(MessageBoxes, UnknownCodesShowNothing)
{
    resetSetupState();
    for (StatusCode code : {0x50101u, 0x60101u, 0x12345u, 0x50106u})
        EXPECT_EQ(showMessage(nullptr, code), 0) << std::hex << code;
    for (StatusCode code : {0x100u, 0x40102u, 0x50101u})
        EXPECT_EQ(showMessageWith(nullptr, "x", code), 0) << std::hex << code;
}

TEST(MessageBoxes, LongestPathFitsEveryFormattedText)
{
    resetSetupState();
    std::string path = "C:\\" + std::string(256, 'p');
    std::thread shower([&] { showMessageWith(nullptr, path.c_str(), 0x50108); });
    MessageBoxInfo box;
    ASSERT_TRUE(answerMessageBox("Error!", IDABORT, 10000, &box));
    shower.join();
    EXPECT_NE(box.text.find(path + "\"\n\nHit abort"), std::string::npos);
    EXPECT_NE(box.text.find("skip this file."), std::string::npos);
}

TEST(Splash, IsSizedToItsBitmapAndCentredInTheWorkArea)
{
    resetSetupState();
    HWND splash = CreateDialogParamA(setup.instance, MAKEINTRESOURCEA(IDD_SPLASH), nullptr, splashDialogProc, 0);
    ASSERT_NE(splash, nullptr);
    RECT rect;
    GetWindowRect(splash, &rect);
    EXPECT_EQ(rect.right - rect.left, 300);
    EXPECT_EQ(rect.bottom - rect.top, 215);
    RECT area;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    EXPECT_EQ(rect.left, (area.left + area.right) / 2 - 150);
    EXPECT_EQ(rect.top, (area.top + area.bottom) / 2 - 215 / 2);
    DestroyWindow(splash);
}

// The bitmaps are stored run-length compressed: both ways the system loads
// them (LoadBitmap for the splash, LoadImage for the dialogs' bitmap
// controls) must expand them to the full picture, not to an empty one.
TEST(Bitmaps, LoadWhole)
{
    resetSetupState();
    struct Case {
        int id, width, height;
    };
    const Case cases[] = {{IDB_SPLASH, 300, 215}, {IDB_SIDE, 165, 314}, {IDB_HEADER, 52, 52}};
    for (const Case& c : cases) {
        HBITMAP loaded[] = {LoadBitmapA(setup.instance, MAKEINTRESOURCEA(c.id)),
                            static_cast<HBITMAP>(LoadImageA(setup.instance, MAKEINTRESOURCEA(c.id), IMAGE_BITMAP, 0, 0, 0))};
        for (HBITMAP bitmap : loaded) {
            SCOPED_TRACE("bitmap " + std::to_string(c.id));
            ASSERT_NE(bitmap, nullptr);
            BITMAP info;
            ASSERT_EQ(GetObjectA(bitmap, sizeof info, &info), int(sizeof info));
            EXPECT_EQ(info.bmWidth, c.width);
            EXPECT_EQ(info.bmHeight, c.height);
            BITMAPINFO format = {};
            format.bmiHeader.biSize = sizeof format.bmiHeader;
            format.bmiHeader.biWidth = c.width;
            format.bmiHeader.biHeight = -c.height;
            format.bmiHeader.biPlanes = 1;
            format.bmiHeader.biBitCount = 32;
            std::vector<DWORD> pixels(size_t(c.width) * c.height);
            HDC screen = GetDC(nullptr);
            EXPECT_EQ(GetDIBits(screen, bitmap, 0, c.height, pixels.data(), &format, DIB_RGB_COLORS), c.height);
            ReleaseDC(nullptr, screen);
            // Rows the decoder skips come out in one colour (black, or the
            // palette's first): every quarter of the art has several shades.
            EXPECT_EQ(std::count_if(pixels.begin(), pixels.end(), [](DWORD p) { return (p & 0xFFFFFF) == 0; }), 0);
            for (int quarter = 0; quarter < 4; ++quarter) {
                std::vector<DWORD> part(pixels.begin() + size_t(c.width) * (c.height * quarter / 4),
                                        pixels.begin() + size_t(c.width) * (c.height * (quarter + 1) / 4));
                std::sort(part.begin(), part.end());
                EXPECT_GE(std::unique(part.begin(), part.end()) - part.begin(), 4) << "quarter " << quarter;
            }
            DeleteObject(bitmap);
        }
    }
}

TEST(Splash, WindowLargerThanTheWorkAreaGoesToItsTopLeftCorner)
{
    RECT area;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    HWND big = CreateWindowExA(0, "STATIC", "", WS_POPUP, 100, 100, area.right - area.left + 300,
                               area.bottom - area.top + 200, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(big, nullptr);
    centerWindow(big);
    RECT rect;
    GetWindowRect(big, &rect);
    EXPECT_EQ(rect.left, area.left);
    EXPECT_EQ(rect.top, area.top);
    DestroyWindow(big);

    // A window that fits lands in the middle; one near an edge is clamped inside.
    HWND small = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 101, 51, nullptr, nullptr,
                                 GetModuleHandleA(nullptr), nullptr);
    centerWindow(small);
    GetWindowRect(small, &rect);
    EXPECT_EQ(rect.left, (area.left + area.right) / 2 - 50);
    EXPECT_EQ(rect.top, (area.top + area.bottom) / 2 - 25);
    DestroyWindow(small);
}

TEST(ShellHelpers, CreateDirectoryChainCreatesEachLevelAndReportsTheDeepest)
{
    std::string base = freshFolder("chain");
    std::string path = base + "\\A\\B\\file.txt";
    char folder[MAX_PATH] = "x";
    char rest[MAX_PATH] = "x";
    EXPECT_EQ(createDirectoryChain(path.c_str(), 0, folder, rest), 1);
    EXPECT_EQ(std::string(folder), base + "\\A\\B\\");
    EXPECT_STREQ(rest, "file.txt");
    EXPECT_TRUE(GetFileAttributesA((base + "\\A\\B").c_str()) & FILE_ATTRIBUTE_DIRECTORY);

    EXPECT_EQ(createDirectoryChain(path.c_str(), 0, folder, rest), 2);

    // A start past the last backslash creates nothing and hands back the whole tail.
    int start = static_cast<int>(path.rfind('\\')) + 2;
    EXPECT_EQ(createDirectoryChain(path.c_str(), start, folder, rest), 2);
    EXPECT_STREQ(folder, "");
    EXPECT_STREQ(rest, "ile.txt");

    // A start beyond the end touches nothing.
    strcpy(folder, "untouched");
    EXPECT_EQ(createDirectoryChain("C:\\x", 10, folder, nullptr), 0);
    EXPECT_STREQ(folder, "untouched");

    // A level that cannot be created: a file stands where the folder should be.
    writeFileBytes(base + "\\F", {});
    EXPECT_EQ(createDirectoryChain((base + "\\F\\G\\h.txt").c_str(), 0, folder, rest), 0);
}

TEST(ShellHelpers, IsFileInUseForOpenAndMissingFiles)
{
    std::string base = freshFolder("inuse");
    std::string path = base + "\\file.txt";
    writeFileBytes(path, {1, 2, 3});
    EXPECT_FALSE(isFileInUse(path.c_str()));
    HANDLE reader = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_TRUE(isFileInUse(path.c_str()));
    CloseHandle(reader);
    EXPECT_FALSE(isFileInUse(path.c_str()));
    EXPECT_TRUE(isFileInUse((base + "\\missing.txt").c_str()));
}

TEST(ShellHelpers, ListSubfoldersListsOnlyPlainFolders)
{
    resetSetupState();
    std::string base = freshFolder("programs");
    for (const char* name : {"Accessories", "Hidden Tools", ".dotted", "Games"})
        CreateDirectoryA((base + "\\" + name).c_str(), nullptr);
    SetFileAttributesA((base + "\\Hidden Tools").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_DIRECTORY);
    CreateDirectoryA((base + "\\" + std::string(40, 'L')).c_str(), nullptr);
    writeFileBytes(base + "\\file.lnk", {});

    char before[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, before);
    EXPECT_EQ(listSubfolders((base + "\\").c_str()), 2);
    char after[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, after);
    EXPECT_STREQ(before, after);

    std::vector<std::string> names;
    for (GroupEntry* group = setup.existingGroups.head; group; group = group->next)
        names.push_back(group->name);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Accessories", "Games"}));

    EXPECT_EQ(listSubfolders("C:\\does\\not\\exist\\"), -1);
    std::string empty = freshFolder("emptyprograms");
    EXPECT_EQ(listSubfolders(empty.c_str()), 0);
}
