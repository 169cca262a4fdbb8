// The files the elevated stub reads from stay as they were checked: the
// setup file while the install wizard waits, and the uninstaller's temporary
// copy from its write until the uninstall wizard ends.
#include <gtest/gtest.h>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>
#include "app/entry.h"
#include "app/own_image.h"
#include "app/setup_state.h"
#include "automation.h"
#include "install_package.h"
#include "report/status_codes.h"
#include "resources/resource.h"
#include "test_support.h"

namespace {

const DWORD Patience = 60000;

// What another process may try on a file the stub holds; true when it got through.
struct Attempt {
    const char* what;
    std::function<bool(const std::string& path)> succeeds;
};

bool openedWith(const std::string& path, DWORD access)
{
    HANDLE file = CreateFileA(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

const Attempt attempts[] = {
    {"rename", [](const std::string& path) { return MoveFileA(path.c_str(), (path + ".moved").c_str()) != 0; }},
    {"replace by another file",
     [](const std::string& path) {
         std::string other = path + ".other";
         writeFileBytes(other, textBytes("another program"));
         bool replaced = MoveFileExA(other.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
         DWORD error = GetLastError();
         DeleteFileA(other.c_str());
         SetLastError(error);
         return replaced;
     }},
    {"delete", [](const std::string& path) { return DeleteFileA(path.c_str()) != 0; }},
    {"open for writing", [](const std::string& path) { return openedWith(path, GENERIC_WRITE); }},
    {"open for deleting", [](const std::string& path) { return openedWith(path, DELETE); }},
};

// Every attempt fails on path and its bytes stay; reading it stays allowed.
void expectHeld(const std::string& path)
{
    Bytes before;
    ASSERT_TRUE(readFileBytes(path, before));
    for (const Attempt& attempt : attempts) {
        SCOPED_TRACE(attempt.what);
        SetLastError(0);
        EXPECT_FALSE(attempt.succeeds(path));
        // Replacing is refused as access to the held file.
        DWORD error = GetLastError();
        EXPECT_TRUE(error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED) << error;
        Bytes after;
        EXPECT_TRUE(readFileBytes(path, after));
        EXPECT_TRUE(after == before);
    }
}

void expectFree(const std::string& path)
{
    EXPECT_TRUE(attempts[3].succeeds(path)) << "opened for writing once the stub has ended";
}

std::string writeTestSetup(const std::string& scratch, const char* productName = "Vorlix Test")
{
    SetupData identity;
    testIdentity(identity);
    copyField(identity.productName, productName);
    TestPackage package;
    package.header = &identity;
    package.files = {{"ReadMe.txt", textBytes("read me\r\n")}, {"docs\\guide.txt", textBytes("a guide")}};
    std::string path = scratch + "\\" + productName + " setup.exe";
    EXPECT_TRUE(writeSetupFile(path, packageBytes(package)));
    return path;
}

// Starts commandLine with handle inheritance, so that the program gets every
// inheritable handle of this process; returns the process handle (null on failure).
HANDLE startInheriting(const std::string& commandLine)
{
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
        return nullptr;
    CloseHandle(process.hThread);
    return process.hProcess;
}

std::string imageOfWindow(HWND window, HANDLE* process)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    *process = OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, processId);
    char imagePath[MAX_PATH] = "";
    DWORD imageSize = sizeof imagePath;
    if (!*process || !QueryFullProcessImageNameA(*process, 0, imagePath, &imageSize))
        return "";
    return imagePath;
}

}  // namespace

TEST(HeldFiles, SetupFileCannotBeRenamedReplacedDeletedOrWrittenWhileTheWizardWaits)
{
    std::string scratch = freshFolder("held setup");
    std::string setupPath = writeTestSetup(scratch);
    HANDLE process = startProcess("\"" + setupPath + "\"");
    ASSERT_TRUE(process);
    HWND frame = waitForWindow("#32770", "Vorlix Test 2.1.7 -- Setup", Patience);
    ASSERT_TRUE(frame);
    expectHeld(setupPath);

    pressButton(frame, IDC_CANCEL);
    ASSERT_TRUE(answerMessageBox("Prompt!", IDYES, Patience));
    DWORD code = 1;
    EXPECT_TRUE(waitProcess(process, Patience, &code));
    CloseHandle(process);
    expectFree(setupPath);
}

// The launcher's copy is held from its write: while the uninstall wizard
// waits it cannot be changed, and the copy got no handle of the launcher's
// but its own file.
TEST(HeldFiles, UninstallCopyCannotBeRenamedReplacedOrDeletedWhileTheUninstallWizardWaits)
{
    std::string scratch = freshFolder("held copy");
    std::string folder = scratch + "\\Product";
    std::vector<HostMessage> messages = runSetupRecorded(writeTestSetup(scratch), folder);
    ASSERT_FALSE(messages.empty());
    ASSERT_EQ(messages.back().text, "Completed");

    // A file this test holds with an inheritable handle, which the launcher
    // inherits: its copy must not.
    std::string marker = scratch + "\\inherited.txt";
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE inherited =
        CreateFileA(marker.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(inherited, INVALID_HANDLE_VALUE);
    HANDLE launcher = startInheriting("\"" + folder + "\\Uninstall.exe\"");
    ASSERT_TRUE(launcher);
    CloseHandle(inherited);

    HWND frame = waitForWindow("#32770", "Vorlix Test 2.1.7 Uninstall", Patience);
    ASSERT_TRUE(frame);
    HANDLE copy = nullptr;
    std::string copyPath = imageOfWindow(frame, &copy);
    ASSERT_FALSE(copyPath.empty());
    expectHeld(copyPath);
    // The launcher waits for the copy with what this test gave it; once it
    // is gone, a holder of the file can only be the copy.
    ASSERT_TRUE(TerminateProcess(launcher, 1));
    EXPECT_TRUE(waitProcess(launcher, Patience, nullptr));
    CloseHandle(launcher);
    EXPECT_TRUE(DeleteFileA(marker.c_str())) << "the copy holds a handle it was not meant to get";

    pressButton(frame, IDC_CANCEL);
    DWORD code = 0;
    EXPECT_TRUE(waitProcess(copy, Patience, &code));
    EXPECT_EQ(code, static_cast<DWORD>(ExitCode::Cancelled));
    CloseHandle(copy);
    // Held to the end, then gone with the copy's last handle.
    EXPECT_TRUE(goneSoon(copyPath));
}

// The copy takes over the handle given as argument 2 only when it is its own
// file's. One of another product's uninstaller, whose record names the same
// folder, is ignored: the wizard shows the product the folder's own
// uninstaller records.
TEST(HeldFiles, AHandedHandleOfAnotherUninstallerIsIgnored)
{
    std::string scratch = freshFolder("handed other");
    std::string folder = scratch + "\\Product";
    std::string uninstaller = folder + "\\Uninstall.exe";
    std::string other = scratch + "\\other.exe";
    // The other product's uninstaller, moved aside before this one is installed there.
    std::vector<HostMessage> messages = runSetupRecorded(writeTestSetup(scratch, "Vorlix Other"), folder);
    ASSERT_FALSE(messages.empty());
    ASSERT_EQ(messages.back().text, "Completed");
    ASSERT_TRUE(MoveFileA(uninstaller.c_str(), other.c_str()));
    messages = runSetupRecorded(writeTestSetup(scratch), folder);
    ASSERT_FALSE(messages.empty());
    ASSERT_EQ(messages.back().text, "Completed");
    std::string copyPath = scratch + "\\zz~copy.exe";
    ASSERT_TRUE(CopyFileA(uninstaller.c_str(), copyPath.c_str(), FALSE));

    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE handed = CreateFileA(other.c_str(), GENERIC_READ, FILE_SHARE_READ, &inherit, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handed, INVALID_HANDLE_VALUE);
    HANDLE process = startInheriting("\"" + copyPath + "\" \"" + folder + "\" " +
                                     std::to_string(reinterpret_cast<uintptr_t>(handed)));
    CloseHandle(handed);
    ASSERT_TRUE(process);

    const char* own = "Vorlix Test 2.1.7 Uninstall";
    HWND shown = nullptr;
    waitUntil(
        [&] {
            for (const char* caption : {own, "Vorlix Other 2.1.7 Uninstall", "Error!"})
                if ((shown = findTopWindow("#32770", caption)) != nullptr)
                    return true;
            return false;
        },
        Patience);
    ASSERT_TRUE(shown);
    EXPECT_EQ(windowText(shown), own);
    if (windowText(shown) == own)
        pressButton(shown, IDC_CANCEL);
    else
        TerminateProcess(process, 1);
    EXPECT_TRUE(waitProcess(process, Patience, nullptr));
    CloseHandle(process);
}

// A copy that is not the launcher's bytes when it is to start (changed,
// longer or shorter) is refused and deleted, and nothing runs; the same copy
// unchanged starts.
TEST(HeldFiles, TempCopyAlteredBeforeItStartsIsRefusedAndNothingRuns)
{
    std::string folder = freshFolder("altered copy");
    std::string uninstaller = folder + "\\Uninstall.exe";
    ASSERT_TRUE(writePatchedStub(uninstaller, UninstallerMarker));
    Bytes original;
    ASSERT_TRUE(readFileBytes(uninstaller, original));
    resetSetupState();
    ASSERT_TRUE(holdImage(uninstaller.c_str()));

    struct Case {
        const char* what;
        std::function<void(Bytes&)> alter;
        bool starts;
    };
    const Case cases[] = {
        {"one byte changed", [](Bytes& bytes) { bytes[bytes.size() / 2] ^= 0x5a; }, false},
        {"one byte more", [](Bytes& bytes) { bytes.push_back(0); }, false},
        {"one byte less", [](Bytes& bytes) { bytes.pop_back(); }, false},
        {"unchanged", [](Bytes&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        char copyPath[MAX_PATH];
        ASSERT_TRUE(GetTempFileNameA(folder.c_str(), "zz~", 0, copyPath));
        ASSERT_TRUE(writeTempCopy(copyPath));
        Bytes copy;
        ASSERT_TRUE(readFileBytes(copyPath, copy));
        ASSERT_TRUE(copy == original);
        c.alter(copy);
        ASSERT_TRUE(writeFileBytes(copyPath, copy));

        EXPECT_EQ(startTempCopy(copyPath, folder.c_str(), folder.c_str()), c.starts);
        // The copy started for a folder without a record says so in a box;
        // a refused copy shows none, and is gone.
        HWND box = waitForWindow("#32770", "Error!", c.starts ? Patience : 3000);
        EXPECT_EQ(box != nullptr, c.starts);
        EXPECT_EQ(fileExists(copyPath), c.starts);
        if (box) {
            HANDLE process = nullptr;
            EXPECT_EQ(_stricmp(imageOfWindow(box, &process).c_str(), copyPath), 0);
            pressButton(box, IDOK);
            EXPECT_TRUE(waitProcess(process, Patience, nullptr));
            CloseHandle(process);
        }
    }
    releaseImage();
}
