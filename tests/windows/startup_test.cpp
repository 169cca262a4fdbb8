// Start-up of the stub: exit codes, run modes, the uninstaller launcher,
// message boxes, the splash window and the shell helpers.
#include <gtest/gtest.h>
#include <winternl.h>
#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>
#include "app/entry.h"
#include "app/library_search.h"
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "automation.h"
#include "install_package.h"
#include "report/status_codes.h"
#include "report/status_report.h"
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

// The raw line the system would have given for args: each quoted.
std::string rawLineOf(const std::vector<const char*>& args)
{
    std::string line;
    for (const char* arg : args)
        line += (line.empty() ? "\"" : " \"") + std::string(arg) + "\"";
    return line;
}

RunMode decideFor(const std::vector<const char*>& args, unsigned marker, CommandLineVerdict* verdict,
                  const std::string& rawLine = "", const char** refused = nullptr)
{
    resetSetupState();
    std::vector<char*> argv;
    for (const char* arg : args)
        argv.push_back(const_cast<char*>(arg));
    std::string line = rawLine.empty() ? rawLineOf(args) : rawLine;
    RunMode mode;
    *verdict = decideRunMode(static_cast<int>(argv.size()), argv.data(), line.c_str(), marker, &mode, refused);
    return mode;
}

}  // namespace

TEST(RunMode, StubWithoutPayloadExitsMinusOneWhateverTheCommandLine)
{
    for (const char* arguments : {"", " -d x 123", " C:\\Somewhere", " -D x 0 x C:\\x", " /S", " /?"})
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
        // An argument 2 that is no handle of the running file is ignored.
        {{"u.exe", "C:\\App", "x"}, UninstallerMarker, UninstallWizard, true, false, true, 0, "C:\\App"},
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
        SCOPED_TRACE(testing::Message() << "args " << c.args.size() << " last " << c.args.back());
        CommandLineVerdict verdict;
        RunMode mode = decideFor(c.args, c.marker, &verdict);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(verdict == CommandLineAccepted, c.accepted);
        EXPECT_EQ(setup.unattended != 0, c.unattended);
        EXPECT_EQ(setup.uninstalling != 0, c.uninstalling);
        EXPECT_FALSE(setup.silent || setup.passive);
        EXPECT_EQ(reinterpret_cast<INT_PTR>(setup.hostWindow), c.hostWindow);
        EXPECT_STREQ(setup.installDir, c.installDir);
    }
}

namespace {

struct SwitchCase {
    std::vector<const char*> args;
    const char* rawLine;  // nullptr: each argument quoted
    unsigned marker;
    RunMode mode;
    CommandLineVerdict verdict;
    bool silent;
    bool passive;
    const char* logPath;
    const char* installDir;
    const char* refused;  // the argument a bad switch names
};

}  // namespace

TEST(CommandLineSwitches, TableOfSwitches)
{
    std::string longLog = "/LOG=" + std::string(260, 'l');
    std::string longFolderLine = "setup.exe /D=C:\\" + std::string(258, 'f');
    const SwitchCase cases[] = {
        {{"s.exe", "/S"}, nullptr, SetupMarker, InstallWizard, CommandLineAccepted, true, false, "", "", nullptr},
        {{"s.exe", "/verysilent"}, nullptr, SetupMarker, InstallWizard, CommandLineAccepted, true, false, "", "",
         nullptr},
        {{"s.exe", "/Quiet"}, nullptr, SetupMarker, InstallWizard, CommandLineAccepted, true, false, "", "", nullptr},
        {{"s.exe", "/q"}, nullptr, SetupMarker, InstallWizard, CommandLineAccepted, true, false, "", "", nullptr},
        {{"s.exe", "/PASSIVE"}, nullptr, SetupMarker, InstallWizard, CommandLineAccepted, false, true, "", "",
         nullptr},
        {{"s.exe", "/silent"}, nullptr, SetupMarker, InstallWizard, CommandLineAccepted, false, true, "", "", nullptr},
        // Silent says more than passive.
        {{"s.exe", "/passive", "/s"}, nullptr, SetupMarker, InstallWizard, CommandLineAccepted, true, false, "", "",
         nullptr},
        {{"s.exe", "/S", "/LOG=C:\\logs\\setup log.txt"}, nullptr, SetupMarker, InstallWizard, CommandLineAccepted,
         true, false, "C:\\logs\\setup log.txt", "", nullptr},
        // The folder runs to the line's end, blanks included, no quotes needed.
        {{"s.exe", "/S", "/D=C:\\Program", "Files\\My", "Tool"}, "\"s.exe\" /S /D=C:\\Program Files\\My Tool",
         SetupMarker, InstallWizard, CommandLineAccepted, true, false, "", "C:\\Program Files\\My Tool", nullptr},
        {{"s.exe", "/log=C:\\l.txt", "/d=D:\\A  B"}, "s.exe  /log=C:\\l.txt   /d=D:\\A  B  ", SetupMarker,
         InstallWizard, CommandLineAccepted, false, false, "C:\\l.txt", "D:\\A  B", nullptr},
        // What looks like a switch behind /D= is part of the folder.
        {{"s.exe", "/D=C:\\x", "/S"}, "s.exe /D=C:\\x /S", SetupMarker, InstallWizard, CommandLineAccepted, false,
         false, "", "C:\\x /S", nullptr},
        {{"s.exe", "/D=C:\\Quoted Folder"}, "s.exe \"/D=C:\\Quoted Folder\"", SetupMarker, InstallWizard,
         CommandLineAccepted, false, false, "", "C:\\Quoted Folder", nullptr},
        {{"s.exe", "/D="}, "s.exe /D=", SetupMarker, InstallWizard, CommandLineBadSwitch, false, false, "", "", "/D="},
        {{"s.exe", "/D=C:\\x"}, longFolderLine.c_str(), SetupMarker, InstallWizard, CommandLineBadSwitch, false,
         false, "", "", "/D=C:\\x"},
        {{"s.exe", "/?"}, nullptr, SetupMarker, InstallWizard, CommandLineUsage, false, false, "", "", nullptr},
        {{"s.exe", "/help", "/S"}, nullptr, SetupMarker, InstallWizard, CommandLineUsage, true, false, "", "",
         nullptr},
        {{"s.exe", "/X"}, nullptr, SetupMarker, InstallWizard, CommandLineBadSwitch, false, false, "", "", "/X"},
        {{"s.exe", "/S", "/SS", "/Y"}, nullptr, SetupMarker, InstallWizard, CommandLineBadSwitch, true, false, "", "",
         "/SS"},
        // A bad switch outweighs the usage.
        {{"s.exe", "/?", "/Y"}, nullptr, SetupMarker, InstallWizard, CommandLineBadSwitch, false, false, "", "",
         "/Y"},
        {{"s.exe", "/LOG="}, nullptr, SetupMarker, InstallWizard, CommandLineBadSwitch, false, false, "", "", "/LOG="},
        {{"s.exe", longLog.c_str()}, nullptr, SetupMarker, InstallWizard, CommandLineBadSwitch, false, false, "", "",
         longLog.c_str()},
        // The uninstaller: silent, and the copy the launcher starts with its own switches behind.
        {{"u.exe", "/S"}, nullptr, UninstallerMarker, UninstallLauncher, CommandLineAccepted, true, false, "", "",
         nullptr},
        {{"zz~1.tmp", "C:\\Tool", "123", "/S", "/LOG=C:\\u.log"}, nullptr, UninstallerMarker, UninstallWizard,
         CommandLineAccepted, true, false, "C:\\u.log", "C:\\Tool", nullptr},
        {{"u.exe", "/S", "C:\\Tool"}, nullptr, UninstallerMarker, UninstallWizard, CommandLineAccepted, true, false,
         "", "C:\\Tool", nullptr},
        {{"u.exe", "C:\\Tool", "/bad"}, nullptr, UninstallerMarker, UninstallWizard, CommandLineBadSwitch, false,
         false, "", "", "/bad"},
        // Only the install takes a folder from /D=.
        {{"u.exe", "/S", "/D=C:\\Else"}, "u.exe /S /D=C:\\Else", UninstallerMarker, UninstallLauncher,
         CommandLineAccepted, true, false, "", "", nullptr},
        // The host's line keeps every word as the protocol has it.
        {{"s.exe", "-d", "/S", "12", "/X", "C:\\T"}, nullptr, SetupMarker, UnattendedUpdate, CommandLineAccepted,
         false, false, "", "C:\\T", nullptr},
    };
    for (const SwitchCase& c : cases) {
        std::string raw = c.rawLine ? c.rawLine : "";
        SCOPED_TRACE(testing::Message() << "line " << (c.rawLine ? raw : rawLineOf(c.args)));
        CommandLineVerdict verdict;
        const char* refused = nullptr;
        RunMode mode = decideFor(c.args, c.marker, &verdict, raw, &refused);
        EXPECT_EQ(mode, c.mode);
        EXPECT_EQ(verdict, c.verdict);
        EXPECT_EQ(setup.silent, c.silent);
        EXPECT_EQ(setup.passive, c.passive);
        EXPECT_STREQ(setup.logPath, c.logPath);
        EXPECT_STREQ(setup.installDir, c.installDir);
        EXPECT_STREQ(refused ? refused : "", c.refused ? c.refused : "");
    }
}

TEST(RunMode, UnattendedWithoutHostEndsSilently)
{
    std::string folder = freshFolder("nohost");
    std::string setupFile = folder + "\\setup.exe";
    ASSERT_TRUE(writePatchedStub(setupFile, SetupMarker));
    // Nobody hears of it, but the exit code tells that the line lacks its host.
    for (const char* arguments : {" -d", " -d x 0", " -D x notanumber x C:\\x"})
        EXPECT_EQ(runProcess("\"" + setupFile + "\"" + arguments), ExitCode::BadCommandLine) << arguments;
}

TEST(RunMode, UnattendedReportsChecksToTheHostWindowGivenAsArgumentThree)
{
    std::string folder = freshFolder("host");
    std::string setupFile = folder + "\\setup.exe";
    // A stub size at the end of the file: there is no package to read.
    ASSERT_TRUE(writePatchedStub(setupFile, SetupMarker));
    HostRecorder host;
    ASSERT_TRUE(createHostRecorder(host));
    EXPECT_EQ(runUnattended(host, setupFile), ExitCode::DamagedSetup);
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

namespace {

// The command line another process was started with, read from its process
// parameters; empty when they cannot be read.
std::string commandLineOf(HANDLE process)
{
    auto query = reinterpret_cast<decltype(&NtQueryInformationProcess)>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationProcess")));
    PROCESS_BASIC_INFORMATION basic = {};
    if (!query || query(process, ProcessBasicInformation, &basic, sizeof basic, nullptr) != 0)
        return "";
    PEB peb;
    RTL_USER_PROCESS_PARAMETERS parameters;
    if (!ReadProcessMemory(process, basic.PebBaseAddress, &peb, sizeof peb, nullptr) ||
        !ReadProcessMemory(process, peb.ProcessParameters, &parameters, sizeof parameters, nullptr))
        return "";
    std::wstring wide(parameters.CommandLine.Length / sizeof(WCHAR), L'\0');
    if (!ReadProcessMemory(process, parameters.CommandLine.Buffer, &wide[0], parameters.CommandLine.Length, nullptr))
        return "";
    char line[1024] = "";
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), -1, line, sizeof line, nullptr, nullptr);
    return line;
}

// The page of a wizard frame that holds control id.
HWND pageWith(HWND frame, int id)
{
    return findChildWindow(frame, [id](HWND child) { return GetDlgItem(child, id) != nullptr; });
}

}  // namespace

// Uninstall.exe, started without arguments from a folder whose name has
// blanks, starts a byte-identical "zz~" copy in the temporary folder with the
// folder quoted as its first argument, and that copy's uninstall wizard shows
// the installation the folder's record describes. The launcher waits for the
// copy and ends with its code; the copy is gone after its end.
TEST(Launcher, CopiesItselfToTempAndStartsTheCopyForItsFolder)
{
    std::string scratch = freshFolder("launch me");
    SetupData header;
    testIdentity(header);
    TestPackage package;
    package.header = &header;
    package.files = {{"read me.txt", textBytes("installed for the launcher")}};
    std::string setupPath = scratch + "\\setup.exe";
    ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(package)));
    std::string folder = scratch + "\\Product Folder";
    std::vector<HostMessage> messages = runSetupRecorded(setupPath, folder);
    ASSERT_FALSE(messages.empty());
    ASSERT_EQ(messages.back().text, "Completed");
    std::string uninstaller = folder + "\\Uninstall.exe";
    Bytes uninstallerBytes;
    ASSERT_TRUE(readFileBytes(uninstaller, uninstallerBytes));

    HANDLE launcher = startProcess("\"" + uninstaller + "\"");
    ASSERT_TRUE(launcher);
    HWND frame = waitForWindow("#32770", "Vorlix Test 2.1.7 Uninstall", 60000);
    ASSERT_TRUE(frame);
    DWORD processId = 0;
    GetWindowThreadProcessId(frame, &processId);
    HANDLE copy = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | SYNCHRONIZE, FALSE, processId);
    ASSERT_TRUE(copy);
    char imagePath[MAX_PATH] = "";
    DWORD imageSize = sizeof imagePath;
    ASSERT_TRUE(QueryFullProcessImageNameA(copy, 0, imagePath, &imageSize));
    char tempFolder[MAX_PATH];
    GetTempPathA(MAX_PATH, tempFolder);
    char longTemp[MAX_PATH];
    GetLongPathNameA(tempFolder, longTemp, MAX_PATH);
    std::string copyPath = imagePath;
    EXPECT_EQ(_strnicmp(copyPath.c_str(), (std::string(longTemp) + "zz~").c_str(), strlen(longTemp) + 3), 0)
        << copyPath;
    Bytes copyBytes;
    EXPECT_TRUE(readFileBytes(copyPath, copyBytes));
    EXPECT_TRUE(copyBytes == uninstallerBytes) << "the copy is Uninstall.exe byte for byte";
    std::string line = commandLineOf(copy);
    // Then the held copy's handle, handed on in decimal.
    std::string quoted = "\"" + copyPath + "\" \"" + folder + "\" ";
    EXPECT_EQ(_strnicmp(line.c_str(), quoted.c_str(), quoted.size()), 0) << line;
    EXPECT_GT(line.size(), quoted.size()) << line;
    EXPECT_EQ(line.find_first_not_of("0123456789", quoted.size()), std::string::npos) << line;

    HWND page = pageWith(frame, IDC_UNINST_FOLDER);
    ASSERT_TRUE(page);
    EXPECT_EQ(controlText(page, IDC_UNINST_FOLDER), folder);
    EXPECT_EQ(WaitForSingleObject(launcher, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    pressButton(frame, IDC_CANCEL);
    // Cancelled by the user, the system's number for it.
    DWORD exitCode = 0;
    EXPECT_TRUE(waitProcess(launcher, 60000, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ExitCode::Cancelled));
    exitCode = 0;
    EXPECT_TRUE(waitProcess(copy, 60000, &exitCode));
    EXPECT_EQ(exitCode, static_cast<DWORD>(ExitCode::Cancelled));
    CloseHandle(copy);
    CloseHandle(launcher);
    EXPECT_TRUE(goneSoon(copyPath));
    EXPECT_TRUE(fileExists(uninstaller));
}

// A temporary folder longer than a path: GetTempPathA fills nothing and
// reports the size it needs, so the launcher fails instead of using garbage.
TEST(Launcher, TemporaryPathLongerThanAPathIsAStartupFailure)
{
    std::string folder = freshFolder("long temp");
    std::string uninstaller = folder + "\\Uninstall.exe";
    ASSERT_TRUE(writePatchedStub(uninstaller, UninstallerMarker));
    std::string longTemp = "C:\\" + std::string(150, 't') + "\\" + std::string(150, 'u');
    char tmp[MAX_PATH] = "";
    char temp[MAX_PATH] = "";
    GetEnvironmentVariableA("TMP", tmp, MAX_PATH);
    GetEnvironmentVariableA("TEMP", temp, MAX_PATH);
    SetEnvironmentVariableA("TMP", longTemp.c_str());
    SetEnvironmentVariableA("TEMP", longTemp.c_str());
    expectInitializationFailure("\"" + uninstaller + "\"");
    SetEnvironmentVariableA("TMP", tmp);
    SetEnvironmentVariableA("TEMP", temp);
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

namespace {

std::string plantedMarker(const char* name)
{
    std::string value;
    readRegistryString(HKEY_LOCAL_MACHINE, "Software\\Vorlix\\FixtureMarkers", name, value);
    return value;
}

}  // namespace

// After the start-up routine a bare library name is looked for in the system
// folder only, never beside the program (this test program's own folder).
TEST(LibrarySearch, ABareNameFoundOnlyBesideTheProgramIsNotLoadedAfterStartUp)
{
    std::string planted = binFolder() + "vxplanted.dll";
    for (const char* name : {"vxbefore.dll", "vxafter.dll"})
        ASSERT_TRUE(CopyFileA(planted.c_str(), (binFolder() + name).c_str(), FALSE)) << name;
    // The fixture is loadable by its bare name as things stand...
    HMODULE before = LoadLibraryA("vxbefore.dll");
    EXPECT_NE(before, nullptr);
    EXPECT_NE(plantedMarker("vxbefore.dll"), "");
    if (before)
        FreeLibrary(before);

    restrictLibrarySearch();
    // ...and no longer once the search is restricted.
    HMODULE after = LoadLibraryA("vxafter.dll");
    EXPECT_EQ(after, nullptr);
    EXPECT_EQ(plantedMarker("vxafter.dll"), "");
    // System libraries still come by their bare names.
    EXPECT_NE(LoadLibraryA("version.dll"), nullptr);
    for (const char* name : {"vxbefore.dll", "vxafter.dll"})
        DeleteFileA((binFolder() + name).c_str());
}

// The wizard loads the common controls when its frame needs them; a copy
// planted beside the setup file is not the one it gets.
TEST(LibrarySearch, ACommonControlsLibraryPlantedBesideTheSetupIsNotLoaded)
{
    std::string scratch = freshFolder("planted");
    SetupData header;
    testIdentity(header);
    TestPackage package;
    package.header = &header;
    package.files = {{"a.txt", textBytes("a")}};
    std::string setupPath = scratch + "\\setup.exe";
    ASSERT_TRUE(writeSetupFile(setupPath, packageBytes(package)));
    ASSERT_TRUE(CopyFileA((binFolder() + "vxplanted.dll").c_str(), (scratch + "\\comctl32.dll").c_str(), FALSE));

    HANDLE setupProcess = startProcess("\"" + setupPath + "\"", scratch.c_str());
    ASSERT_NE(setupProcess, nullptr);
    HWND frame = waitForWindow("#32770", "Vorlix Test 2.1.7 -- Setup", 60000);
    EXPECT_NE(frame, nullptr) << "the wizard came up";
    // Its progress bar class is registered, so the library is in the process.
    EXPECT_EQ(plantedMarker("comctl32.dll"), "");
    TerminateProcess(setupProcess, 1);
    waitProcess(setupProcess, 20000, nullptr);
    CloseHandle(setupProcess);
    removeTree(scratch);
}
