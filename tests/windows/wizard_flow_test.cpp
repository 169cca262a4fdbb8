// Both wizards of the real stub, end to end: a setup file built behind the
// stub runs under Wine and is driven page by page through window messages
// from this process, as a user would click and type.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "app/shell_helpers.h"
#include "automation.h"
#include "format/package_format.h"
#include "format/setup_data.h"
#include "format/solid_area.h"
#include "format/uninstall_record.h"
#include "install_package.h"
#include "list_texts.h"
#include "report/status_codes.h"
#include "resources/resource.h"
#include "test_support.h"

namespace {

// Builds setup files in fresh scratch folders, runs them and the uninstallers they write as
// separate processes, and checks pages, log lines, files, shortcuts and registry entries from
// outside. A test usually starts the setup through WizardRun, waits for a page with waitForPage,
// presses a button in the frame and repeats; the kill tests end a process at a chosen point and
// run it again into the same folder. The tests share two keys under HKEY_LOCAL_MACHINE and the
// machine-wide shortcut folders, so they cannot run side by side. forgetProduct has to come before
// a new install, or an earlier product key changes the path through the wizard.
const char SetupCaption[] = "Vorlix Test 2.1.7 -- Setup";
const char UninstallCaption[] = "Vorlix Test 2.1.7 Uninstall";
const char ProductKey[] = "Software\\Vorlix Test";
const char UninstallKey[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorlix Test";
const char PartlyDescription[] = "Delete Partly Model: Only delete the main program, will keep the useful files.";
// In milliseconds. It bounds a single wait, not a whole test, so a test that waits several times
// may take a multiple of it before it fails.
const DWORD Patience = 60000;

// A control that only one page template holds tells which page a window is.
const int pageMarks[PageCount] = {IDC_MAINT_FIRST,    IDC_WELCOME_TITLE, IDC_LICENSE_TEXT, IDC_DEST_FOLDER,
                                  IDC_GROUP_NAME,     IDC_SERVER_ADDRESS, IDC_READY_SUMMARY, IDC_UNINST_FOLDER,
                                  IDC_PROGRESS_BAR,   IDC_FINISH_TITLE};

// Returns the index of the first mark the window holds, so pageMarks must stand in the order of
// the page ids and a mark must not appear in two templates. A window that holds IDC_DEST_FOLDER
// gives 3, the index DestinationPage has to have. Any other window gives -1.
int pageIdOf(HWND window)
{
    char className[32] = "";
    GetClassNameA(window, className, sizeof className);
    // "#32770" is the class Windows gives to dialogs, so ordinary controls among the frame's
    // children are ruled out before their own children are searched.
    if (strcmp(className, "#32770") != 0)
        return -1;
    for (int id = 0; id < PageCount; ++id)
        if (GetDlgItem(window, pageMarks[id]))
            return id;
    return -1;
}

// Finds a page whether it is shown or hidden. Tests rely on that to read the progress log while
// the finish page is up. A null result means the frame has no such page at the moment, which the
// update test uses to prove that a page was not created.
HWND pageWindow(HWND frame, int pageId)
{
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if (pageIdOf(child) == pageId)
            return child;
    return nullptr;
}

// Gives the id of the one page on show, -1 when there is none and -2 when there are two. Neither
// negative value equals a page id, so waitForPage simply goes on waiting through the moment in
// which pages change.
int shownPage(HWND frame)
{
    int shown = -1;
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        // Reads the page's own style bit. IsWindowVisible would also ask whether the parents are
        // visible, and so would answer for the frame as well as for the page.
        if (!(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE))
            continue;
        int id = pageIdOf(child);
        if (id < 0)
            continue;
        if (shown >= 0)
            return -2;  // two pages on show at once
        shown = id;
    }
    return shown;
}

// False only when the page has not become the single one on show within Patience. Use it before
// reading a page's controls or pressing the next button, since the frame changes pages in its own
// process and time.
bool waitForPage(HWND frame, int pageId)
{
    if (!waitUntil([&] { return shownPage(frame) == pageId; }, Patience))
        return false;
    // The page shows in the middle of the frame's command; a message sent now
    // is handled only after the command, activation included, has finished.
    DWORD_PTR result = 0;
    // WM_NULL does nothing by itself; what counts is that the frame's thread must get round to
    // answering it. The result is not looked at, so a frame that does not answer in time still
    // counts as having shown the page.
    SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, Patience, &result);
    return true;
}

// Another process's list line; Wine hands list lines across processes only
// in their wide form.
std::string listLine(HWND list, LRESULT index)
{
    // LB_GETTEXT carries no buffer size, so a line must fit into 1024 characters with its
    // terminator. The empty start value is what remains when the index is not valid.
    wchar_t wide[1024] = L"";
    SendMessageW(list, LB_GETTEXT, index, reinterpret_cast<LPARAM>(wide));
    char line[1024] = "";
    // The length -1 converts up to and including the terminator. The text ends up in the ANSI code
    // page, the form in which the tests compare it with their own strings.
    WideCharToMultiByte(CP_ACP, 0, wide, -1, line, sizeof line, nullptr, nullptr);
    return line;
}

// A list without lines, a null handle or an error gives an empty vector, because the loop does not
// run for a count of 0 or LB_ERR (-1). Callers that use front() or back() therefore assert first
// that the result is not empty.
std::vector<std::string> listLines(HWND list)
{
    std::vector<std::string> lines;
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i)
        lines.push_back(listLine(list, i));
    return lines;
}

// No selection gives an empty string, which the program group test expects after typing a name
// that matches no existing group.
std::string selectedLine(HWND list)
{
    LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    return selected == LB_ERR ? "" : listLine(list, selected);
}

// A visible dialog owned by the frame (the folder browser).
HWND ownedDialog(HWND frame)
{
    // A named callback, not a lambda: a 32-bit build needs the callback's stdcall convention.
    struct Search {
        HWND owner;
        HWND found;
        static BOOL CALLBACK match(HWND window, LPARAM parameter)
        {
            Search* s = reinterpret_cast<Search*>(parameter);
            // A visible window owned by the frame matches unless it is one of the wizard's own
            // pages. A message box of the frame would match too, so call this only where the
            // folder browser is the one dialog expected.
            if (GetWindow(window, GW_OWNER) == s->owner && IsWindowVisible(window) && pageIdOf(window) < 0) {
                s->found = window;
                // FALSE ends the enumeration, so the first match is kept. EnumWindows then reports
                // FALSE itself, which is why its result says nothing here and found is the answer.
                return FALSE;
            }
            return TRUE;
        }
    } search = {frame, nullptr};
    // EnumWindows calls back before it returns, so the address of the local search stays valid for
    // as long as it is used.
    EnumWindows(Search::match, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

bool hasChildText(HWND window, const char* text)
{
    return findChildWindow(window, [&](HWND child) { return windowText(child) == text; }) != nullptr;
}

// Moves the folder browser's selection as a click in its tree would: to the
// parent of the folder it started at (once it has selected that), or, for a
// choice that is to be cancelled, to any other item. False when there is no
// tree or the selection did not move.
bool selectOtherFolder(HWND browser, bool parentOfStart)
{
    // The tree is looked up by its window class, so the search does not depend on which control id
    // the system's dialog gives it.
    HWND tree = findChildWindow(browser, [](HWND child) {
        char className[32] = "";
        GetClassNameA(child, className, sizeof className);
        return strcmp(className, WC_TREEVIEWA) == 0;
    });
    if (!tree)
        return false;
    // The start folder is selected after the tree's top item; under Wine only
    // from the second browser of a process on.
    LPARAM other = 0;
    // Runs again on each poll, because the browser changes its selection on its own after opening.
    // The tree's top item has no parent, so with parentOfStart the lookup gives 0 and the wait
    // goes on until the start folder is selected. Without it, the next visible item will do, even
    // if the top item is still the selected one.
    auto findOther = [&] {
        LPARAM selected = SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0);
        other = !selected ? 0
                : parentOfStart ? SendMessageA(tree, TVM_GETNEXTITEM, TVGN_PARENT, selected)
                                : SendMessageA(tree, TVM_GETNEXTITEM, TVGN_NEXTVISIBLE, selected);
        return other != 0;
    };
    // These tree messages pass item handles as plain numbers, so they work from another process.
    // The selection is read back at the end because the success of the select message alone does
    // not show that the selection stayed where it was put.
    return waitUntil(findOther, Patience) && SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, other) &&
           SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0) == other;
}

// The click is sent, not posted, so the page has normally handled it when this returns, and the
// next step sees the new choice. The 5 second limit keeps a stuck wizard from blocking the test.
// The result is not checked, so a click that got lost shows only in what the page does later.
void clickRadio(HWND page, int id)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutA(GetDlgItem(page, id), BM_CLICK, 0, 0, SMTO_ABORTIFHUNG, 5000, &result);
}

std::string specialFolder(int csidl)
{
    char path[MAX_PATH] = "";
    EXPECT_TRUE(getSpecialFolderPath(path, csidl));
    return path;
}

// Adds names relative to the folder, with the prefix in front: under "scratch:" a file
// docs\guide.txt gives "scratch:docs" and "scratch:docs\guide.txt". Folders get a line of their
// own, so an empty folder left behind shows in a comparison. A folder that cannot be opened adds
// nothing.
void listTree(const std::string& folder, const std::string& prefix, std::vector<std::string>& out)
{
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (find == INVALID_HANDLE_VALUE)
        return;
    do {
        std::string name = entry.cFileName;
        if (name == "." || name == "..")
            continue;
        out.push_back(prefix + name);
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            listTree(folder + "\\" + name, prefix + name + "\\", out);
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    // Sorts the whole shared vector, not only this level's names; the outermost call does it last.
    // Two snapshots can then be compared directly, whatever order the file system returned.
    std::sort(out.begin(), out.end());
}

// The visible top-level windows of a process.
struct ProcessWindows {
    DWORD processId;
    std::vector<HWND> found;
};

// Always returns TRUE so that the enumeration reaches all windows. The splash test needs the full
// list to tell that the frame is the only one left.
BOOL CALLBACK collectProcessWindow(HWND window, LPARAM parameter)
{
    ProcessWindows* search = reinterpret_cast<ProcessWindows*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == search->processId && IsWindowVisible(window))
        search->found.push_back(window);
    return TRUE;
}

std::vector<HWND> visibleWindowsOf(DWORD processId)
{
    ProcessWindows search = {processId, {}};
    EnumWindows(collectProcessWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// What an install touches: the shortcut folders, the scratch folder and the two keys.
struct MachineState {
    std::vector<std::string> files;
    bool productKey;
    bool uninstallEntry;
};

// A snapshot to be compared with a later one of the same scratch folder. It holds names only, so
// changed file contents do not show. Take the first one after the setup file and any planted
// folders or keys are in place, or they count as changes.
MachineState machineState(const std::string& scratch)
{
    MachineState state;
    // The number of the folder goes in front of its names, so equal names in two folders stay
    // apart: a desktop link becomes "25:Classroom Desktop.lnk", and entries of the common Start
    // menu begin with "22:".
    for (int csidl : {CSIDL_COMMON_STARTMENU, CSIDL_COMMON_DESKTOPDIRECTORY})
        listTree(specialFolder(csidl), std::to_string(csidl) + ":", state.files);
    listTree(scratch, "scratch:", state.files);
    // Receives text that nobody reads; only whether the two values exist goes into the snapshot.
    std::string value;
    state.productKey = readRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "Version", value);
    state.uninstallEntry = readRegistryString(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString", value);
    return state;
}

// The tests of a suite share one prefix: each starts without an earlier install.
void forgetProduct()
{
    // The results are ignored because a missing key is the usual case. Only the registry is reset
    // here; files and shortcuts of an earlier install stay.
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, ProductKey);
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, UninstallKey);
}

// Makes the machine look as if the product were already installed in folder. Call it after
// writeTestSetup, which deletes this very key. The GUID comes from the same testIdentity as the
// one in the package, so both name the same product. No files are created.
void writeProductKey(const std::string& folder, const char* version)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, ProductKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    SetupData identity;
    testIdentity(identity);
    const std::pair<const char*, std::string> values[] = {
        {"InstallPath", folder}, {"Version", version}, {"GUID", identity.productId}};
    // The size of a REG_SZ value counts its terminator, hence the + 1: "1.0" is stored as 4 bytes.
    for (const auto& value : values)
        RegSetValueExA(key, value.first, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.second.c_str()),
                       static_cast<DWORD>(value.second.size() + 1));
    RegCloseKey(key);
}

// The test product: three files, and with a group the group, Start menu and
// desktop shortcut sets.
std::string writeTestSetup(const std::string& scratch, bool withGroup, const std::string& extraName = "")
{
    forgetProduct();
    SetupData identity;
    testIdentity(identity);
    TestPackage package;
    package.header = &identity;
    if (withGroup) {
        package.programGroup = "Vorlix Test Group";
        package.group = {{"Classroom", "vxclass.exe"}};
        package.startMenu = {{"Classroom Start", "vxclass.exe"}};
        package.desktop = {{"Classroom Desktop", "ReadMe.txt"}};
    }
    package.files = {
        {"vxclass.exe", textBytes("main program of the test product")},
        {"ReadMe.txt", textBytes("read me\r\n")},
        {"docs\\guide.txt", textBytes("a guide")},
    };
    if (!extraName.empty())
        package.files.push_back({extraName, textBytes("a file whose path does not fit")});
    std::string path = scratch + "\\setup.exe";
    // Sealed as the packer seals: the wizard checks it while its pages show.
    EXPECT_TRUE(writeSetupFile(path, packageBytes(package)) && sealSetupFile(path));
    return path;
}

// One run of a wizard: its process (when this test started it) and its frame.
struct WizardRun {
    // Stays null when the wizard was started by someone else, as with the uninstaller, whose
    // launcher starts a copy. Such a run is found by its caption alone, and neither finish() nor
    // the destructor touches its process.
    HANDLE process = nullptr;
    HWND frame = nullptr;

    ~WizardRun()
    {
        if (process) {
            if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
                TerminateProcess(process, 1);
            CloseHandle(process);
        }
    }
    void start(const std::string& setupPath, const std::string& switches = "")
    {
        process = startProcess("\"" + setupPath + "\"" + (switches.empty() ? "" : " " + switches));
        ASSERT_TRUE(process) << setupPath;
    }
    void waitFrame(const char* caption)
    {
        frame = waitForWindow("#32770", caption, Patience);
        ASSERT_TRUE(frame) << caption;
    }
    HWND page(int pageId) const { return pageWindow(frame, pageId); }
    void next() const { pressButton(frame, IDC_NEXT); }
    // Starts a fresh install and leaves it on Destination with target typed in.
    void startWithDestination(const std::string& setupPath, const std::string& target,
                              const std::string& switches = "")
    {
        ASSERT_NO_FATAL_FAILURE(start(setupPath, switches));
        ASSERT_NO_FATAL_FAILURE(waitFrame(SetupCaption));
        ASSERT_TRUE(waitForPage(frame, WelcomePage));
        next();
        ASSERT_TRUE(waitForPage(frame, DestinationPage));
        setControlText(page(DestinationPage), IDC_DEST_FOLDER, target.c_str());
    }
    // Starts a fresh install without a program group and presses Install on Ready.
    void startAndInstall(const std::string& setupPath, const std::string& target)
    {
        ASSERT_NO_FATAL_FAILURE(startWithDestination(setupPath, target));
        next();
        ASSERT_TRUE(waitForPage(frame, ReadyPage));
        next();
    }
    // Presses Finish and waits for the frame, and the process when it is ours, to end.
    void finish()
    {
        ASSERT_EQ(controlText(frame, IDC_NEXT), "&Finish");
        next();
        EXPECT_TRUE(waitForWindowGone(frame, Patience));
        if (process) {
            DWORD code = 1;
            EXPECT_TRUE(waitProcess(process, Patience, &code));
            EXPECT_EQ(code, 0u);
        }
    }
};

struct ButtonState {
    bool backShown;
    std::string next;
    bool nextEnabled;
};

// Waits up to 5 seconds for the whole expected state, then checks the parts one by one. The result
// of the wait is not needed: if it ran out, the separate checks name the part that differs. The
// Next button has to be visible on whatever page is tested.
void expectButtons(HWND frame, const ButtonState& expected, const char* where)
{
    SCOPED_TRACE(where);
    // A page shows before its activation sets the buttons: let the frame finish.
    waitUntil(
        [&] {
            return isControlVisible(frame, IDC_BACK) == expected.backShown &&
                   controlText(frame, IDC_NEXT) == expected.next &&
                   isControlEnabled(frame, IDC_NEXT) == expected.nextEnabled;
        },
        5000);
    EXPECT_EQ(isControlVisible(frame, IDC_BACK), expected.backShown);
    EXPECT_EQ(controlText(frame, IDC_NEXT), expected.next);
    EXPECT_EQ(isControlEnabled(frame, IDC_NEXT), expected.nextEnabled);
    EXPECT_TRUE(isControlVisible(frame, IDC_NEXT));
}

// The bytes are taken over as they are, so line ends count: ReadMe.txt has to compare equal to
// "read me\r\n". A file that cannot be read is recorded as a failure, and the test goes on.
std::string fileText(const std::string& path)
{
    Bytes bytes;
    EXPECT_TRUE(readFileBytes(path, bytes)) << path;
    return std::string(bytes.begin(), bytes.end());
}

// A signed setup and the product it holds, named by signed_setup.sh.
struct SignedSetup {
    std::string setup;
    std::string product;
    std::string out;  // where the uninstaller is left for the signing tool
};

// All three environment variables must be set. If one is missing the result is false, files stays
// as it was, and the test skips itself.
bool signedSetupOf(SignedSetup& files)
{
    const char* setup = getenv("SIGNED_SETUP");
    const char* product = getenv("SIGNED_PRODUCT");
    const char* out = getenv("SIGNED_OUT");
    if (!setup || !product || !out)
        return false;
    files = {setup, product, out};
    return true;
}

const char* const signedProductFiles[] = {"vxclass.exe", "ReadMe.txt", "Docs\\data.bin"};

// The uninstaller a signed setup wrote into target: the setup's stub with the
// uninstaller's slot, no security entry and the checksum of its own bytes.
void expectCleanUninstaller(const SignedSetup& files, const std::string& target)
{
    std::string uninstaller = target + "\\Uninstall.exe";
    ImageHeaderFacts setupFacts, facts;
    ASSERT_TRUE(readImageHeaderFacts(files.setup, setupFacts));
    // A precondition, not a check of the product: if the setup had no signature entry, finding
    // none in the uninstaller would prove nothing.
    ASSERT_NE(setupFacts.securitySize, 0u) << "the setup is signed";
    EXPECT_EQ(setupFacts.headerChecksum, setupFacts.computedChecksum);
    ASSERT_TRUE(readImageHeaderFacts(uninstaller, facts));
    EXPECT_EQ(facts.securityAddress, 0u);
    EXPECT_EQ(facts.securitySize, 0u);

    // Nothing else of the stub differs from the setup's.
    Bytes setup, stub;
    ASSERT_TRUE(readFileBytes(files.setup, setup));
    ASSERT_TRUE(readFileBytes(stubPath(), stub));
    size_t stubSize = stub.size();
    // The expected bytes come from the front of the setup, not from the stub file, which only
    // supplies the length. Whatever differs between the two in that range is thereby carried into
    // the expectation.
    Bytes expected(setup.begin(), setup.begin() + stubSize);
    // Looks at 4-byte steps for the first place that holds 78 56 34 12 and puts 21 43 65 87 there;
    // read as little-endian numbers, 0x12345678 becomes 0x87654321. Only the first match changes,
    // so a second occurrence in the stub has to be found unchanged in the uninstaller.
    for (size_t at = 0; at + 8 <= stubSize; at += 4) {
        if (memcmp(&expected[at], "\x78\x56\x34\x12", 4) == 0) {
            memcpy(&expected[at], "\x21\x43\x65\x87", 4);
            break;
        }
    }
    // A security entry is 8 bytes, 4 for the address and 4 for the size. The setup's bytes still
    // hold the values of its signature, while the uninstaller is expected to have zeros.
    memset(&expected[facts.securityEntryOffset], 0, 8);
    EXPECT_TRUE(startsWithStubAndOwnChecksum(uninstaller, expected));

    EXPECT_EQ(runProcess("\"" + binFolder() + "mksetup.exe\" verify \"" + uninstaller + "\" --quiet"), 0);
    // FALSE allows an existing copy to be overwritten, so after both runs of the signed test the
    // uninstaller written by the wizard run is the one left.
    CopyFileA(uninstaller.c_str(), (files.out + "\\Uninstall.exe").c_str(), FALSE);
}

// Runs the uninstaller the install wrote, through its wizard, deleting partly.
void uninstallWithItsUninstaller(const std::string& target)
{
    WizardRun uninstall;
    uninstall.process = startProcess("\"" + target + "\\Uninstall.exe\"");
    ASSERT_TRUE(uninstall.process);
    ASSERT_NO_FATAL_FAILURE(uninstall.waitFrame(UninstallCaption));
    ASSERT_TRUE(waitForPage(uninstall.frame, UninstallPage));
    EXPECT_EQ(controlText(uninstall.page(UninstallPage), IDC_UNINST_FOLDER), target);
    uninstall.next();
    ASSERT_TRUE(waitForPage(uninstall.frame, FinishPage));
    std::vector<std::string> log = listLines(GetDlgItem(uninstall.page(ProgressPage), IDC_PROGRESS_LOG));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Completed");
    uninstall.finish();
    for (const char* name : signedProductFiles)
        EXPECT_FALSE(fileExists(target + "\\" + name)) << name;
    EXPECT_TRUE(goneSoon(target + "\\Uninstall.exe"));
    std::string version;
    EXPECT_FALSE(readRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "Version", version));
}

void expectProductInstalled(const SignedSetup& files, const std::string& target)
{
    // A missing source file stops the check, as there would be nothing to compare with. A missing
    // installed file is only recorded, so one run names all files that went wrong.
    for (const char* name : signedProductFiles) {
        Bytes installed, source;
        ASSERT_TRUE(readFileBytes(files.product + "\\" + name, source)) << name;
        EXPECT_TRUE(readFileBytes(target + "\\" + name, installed)) << name;
        EXPECT_TRUE(installed == source) << name;
    }
}

// The window with the keyboard focus in the frame's thread, the frame when none has it.
HWND focusOf(HWND frame)
{
    GUITHREADINFO info = {};
    info.cbSize = sizeof info;
    if (GetGUIThreadInfo(GetWindowThreadProcessId(frame, nullptr), &info) && info.hwndFocus)
        return info.hwndFocus;
    return frame;
}

// A key as the keyboard delivers it, to the window with the focus; alt: the
// Alt+letter of a mnemonic. False when the wizard stops answering.
bool typeKey(HWND frame, UINT key, bool alt = false)
{
    HWND target = focusOf(frame);
    if (alt) {
        PostMessageA(target, WM_SYSCHAR, key | 0x20, 1 | (1 << 29));
    } else {
        PostMessageA(target, WM_KEYDOWN, key, 1);
        PostMessageA(target, WM_KEYUP, key, 1 | (3u << 30));
    }
    // Sent messages overtake posted ones: let the keys be taken first.
    Sleep(300);
    DWORD_PTR result = 0;
    // A wizard that ended meanwhile answers nothing either.
    return SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result) || !IsWindow(frame);
}

}  // namespace

TEST(InstallWizard, FreshInstallWithoutGroupWalksWelcomeDestinationReadyProgressFinish)
{
    std::string scratch = freshFolder("fresh");
    std::string setupPath = writeTestSetup(scratch, false);
    std::string target = scratch + "\\Typed Target";
    WizardRun run;
    run.start(setupPath);
    // The splash shows first, alone, and is gone once the wizard shows.
    HWND splash = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            std::vector<HWND> shown = visibleWindowsOf(GetProcessId(run.process));
            splash = shown.empty() ? nullptr : shown.front();
            return splash != nullptr;
        },
        Patience));
    EXPECT_NE(windowText(splash), SetupCaption) << "the wizard showed without a splash before it";
    run.waitFrame(SetupCaption);
    EXPECT_EQ(visibleWindowsOf(GetProcessId(run.process)), std::vector<HWND>{run.frame}) << "the splash stays beside the wizard";

    ASSERT_TRUE(waitForPage(run.frame, WelcomePage));
    expectButtons(run.frame, {false, "&Next >", true}, "welcome");
    EXPECT_EQ(controlText(run.frame, IDC_CANCEL), "&Cancel");
    run.next();

    ASSERT_TRUE(waitForPage(run.frame, DestinationPage));
    HWND destination = run.page(DestinationPage);
    expectButtons(run.frame, {true, "&Next >", true}, "destination");
    // The program files folder of this platform: C:\Program Files (x86) for a 32-bit program on 64-bit Windows.
    EXPECT_EQ(controlText(destination, IDC_DEST_FOLDER), specialFolder(CSIDL_PROGRAM_FILES) + "\\Vorlix Test Folder");
    EXPECT_EQ(controlText(destination, IDC_DEST_REQUIRED), "Space required: 1.0MB");
    setControlText(destination, IDC_DEST_FOLDER, "C:\\");
    EXPECT_FALSE(isControlEnabled(run.frame, IDC_NEXT)) << "a bare root";
    EXPECT_EQ(controlText(destination, IDC_DEST_AVAILABLE).rfind("Space available: ", 0), 0u);
    setControlText(destination, IDC_DEST_FOLDER, target.c_str());
    EXPECT_TRUE(isControlEnabled(run.frame, IDC_NEXT));
    std::string available = controlText(destination, IDC_DEST_AVAILABLE);
    EXPECT_EQ(available.rfind("Space available: ", 0), 0u) << available;
    EXPECT_GT(available.size(), strlen("Space available: "));
    run.next();

    // The package has no group and the server address is off: Ready follows.
    ASSERT_TRUE(waitForPage(run.frame, ReadyPage));
    expectButtons(run.frame, {true, "&Install", true}, "ready");
    EXPECT_EQ(controlText(run.page(ReadyPage), IDC_READY_SUMMARY), "Destination location:\r\n" + target);

    // Back and forth keeps the typed folder.
    pressButton(run.frame, IDC_BACK);
    ASSERT_TRUE(waitForPage(run.frame, DestinationPage));
    EXPECT_EQ(controlText(destination, IDC_DEST_FOLDER), target);
    expectButtons(run.frame, {true, "&Next >", true}, "destination again");
    run.next();
    ASSERT_TRUE(waitForPage(run.frame, ReadyPage));
    run.next();

    // The worker moves the frame on to the finish page by itself.
    ASSERT_TRUE(waitForPage(run.frame, FinishPage));
    expectButtons(run.frame, {true, "&Finish", true}, "finish");
    HWND progress = run.page(ProgressPage);
    std::vector<std::string> log = listLines(GetDlgItem(progress, IDC_PROGRESS_LOG));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "Output folder: " + target + "\\");
    EXPECT_EQ(log.back(), "Completed");
    EXPECT_TRUE(isControlVisible(progress, IDC_PROGRESS_DETAILS)) << "never pressed, the log stays behind it";
    EXPECT_FALSE(isControlVisible(progress, IDC_PROGRESS_LOG));

    // Esc on the finish page ends the wizard as Finish does, nothing asked.
    ASSERT_TRUE(typeKey(run.frame, VK_ESCAPE));
    EXPECT_TRUE(waitForWindowGone(run.frame, Patience));
    EXPECT_FALSE(findTopWindow("#32770", "Prompt!"));
    DWORD code = 1;
    EXPECT_TRUE(waitProcess(run.process, Patience, &code));
    EXPECT_EQ(code, 0u);

    EXPECT_EQ(fileText(target + "\\vxclass.exe"), "main program of the test product");
    EXPECT_EQ(fileText(target + "\\docs\\guide.txt"), "a guide");
    std::string installPath;
    EXPECT_TRUE(readRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "InstallPath", installPath));
}

// /LOG= in the wizard: the lines the host hears for the same package, each
// with its time, and the exit code last; a wizard quit before its install
// logs the cancel's exit code.
TEST(InstallWizard, LogHoldsTheHostsLinesAndTheExitCode)
{
    std::string scratch = freshFolder("wizardlog");
    std::string setupPath = writeTestSetup(scratch, true);
    std::string hostFolder = scratch + "\\Host Target";
    std::vector<HostMessage> heard = runSetupRecorded(setupPath, hostFolder);
    ASSERT_FALSE(heard.empty());

    std::string target = scratch + "\\Wizard Target";
    std::string logPath = scratch + "\\wizard.log";
    WizardRun run;
    ASSERT_NO_FATAL_FAILURE(run.startWithDestination(setupPath, target, "/LOG=" + logPath));
    run.next();
    ASSERT_TRUE(waitForPage(run.frame, ProgramGroupPage));
    run.next();
    ASSERT_TRUE(waitForPage(run.frame, ReadyPage));
    run.next();
    ASSERT_TRUE(waitForPage(run.frame, FinishPage));
    ASSERT_NO_FATAL_FAILURE(run.finish());
    RunLog log = readRunLog(logPath);
    EXPECT_EQ(log.unstamped, 0);
    EXPECT_EQ(describe(log.steps), describe(asLogLines(withFolder(heard, hostFolder, target))));
    EXPECT_EQ(log.last, "exit code 0");

    std::string quitLog = scratch + "\\quit.log";
    WizardRun quit;
    ASSERT_NO_FATAL_FAILURE(quit.start(setupPath, "/LOG=" + quitLog));
    ASSERT_NO_FATAL_FAILURE(quit.waitFrame(SetupCaption));
    ASSERT_TRUE(waitForPage(quit.frame, WelcomePage));
    ASSERT_NO_FATAL_FAILURE(quitWizard(quit.frame, quit.process, Patience));
    RunLog quitted = readRunLog(quitLog);
    EXPECT_EQ(describe(quitted.steps), describe(std::vector<HostMessage>(heard.begin(), heard.begin() + 3)));
    EXPECT_EQ(quitted.last, "exit code 1602");
}

// Opens the browser twice on scratch\Existing and moves its selection each time. After Cancel the
// text must still be scratch\Existing; after OK it must be the parent, scratch. The selection has
// to move before Cancel too, or an unchanged text would prove nothing.
TEST(InstallWizard, BrowseStartsAtTheTypedFolderCancelKeepsItOkTakesTheChoice)
{
    std::string scratch = freshFolder("browse");
    std::string setupPath = writeTestSetup(scratch, false);
    std::string existing = scratch + "\\Existing";
    CreateDirectoryA(existing.c_str(), nullptr);
    WizardRun run;
    run.start(setupPath);
    run.waitFrame(SetupCaption);
    ASSERT_TRUE(waitForPage(run.frame, WelcomePage));
    run.next();
    ASSERT_TRUE(waitForPage(run.frame, DestinationPage));
    HWND destination = run.page(DestinationPage);
    std::string typed = existing + "\\Product";
    setControlText(destination, IDC_DEST_FOLDER, existing.c_str());

    for (int answer : {IDCANCEL, IDOK}) {
        setControlText(destination, IDC_DEST_FOLDER, existing.c_str());
        pressButton(destination, IDC_DEST_BROWSE);
        HWND browser = nullptr;
        // The condition also assigns browser, so the handle of the dialog is at hand once the wait
        // has ended.
        ASSERT_TRUE(waitUntil([&] { return (browser = ownedDialog(run.frame)) != nullptr; }, Patience));
        EXPECT_TRUE(waitUntil([&] { return hasChildText(browser, "Select the folder to install Vorlix Test 2.1.7 in:"); },
                              Patience));
        // The user picks another folder than the one the browser started at.
        ASSERT_TRUE(selectOtherFolder(browser, answer == IDOK));
        PostMessageA(browser, WM_COMMAND, MAKEWPARAM(answer, BN_CLICKED), 0);
        ASSERT_TRUE(waitForWindowGone(browser, Patience));
        // Cancel puts the typed folder back, OK puts the chosen one.
        std::string expected = answer == IDOK ? scratch : existing;
        // The browser's window is gone before the page has necessarily taken over the result, so
        // the text is polled instead of read once.
        EXPECT_TRUE(waitUntil([&] { return controlText(destination, IDC_DEST_FOLDER) == expected; }, Patience))
            << answer << ": " << controlText(destination, IDC_DEST_FOLDER);
        EXPECT_TRUE(isControlEnabled(run.frame, IDC_NEXT));
    }
    setControlText(destination, IDC_DEST_FOLDER, typed.c_str());
    pressButton(run.frame, IDC_CANCEL);
    ASSERT_TRUE(answerMessageBox("Prompt!", IDYES, Patience));
    DWORD code = 1;
    EXPECT_TRUE(waitProcess(run.process, Patience, &code));
}

TEST(InstallWizard, CancelAsksTheQuitQuestionNoKeepsThePageYesEnds)
{
    std::string scratch = freshFolder("cancel");
    std::string setupPath = writeTestSetup(scratch, false);
    std::string target = scratch + "\\Never";
    MachineState before = machineState(scratch);
    WizardRun run;
    ASSERT_NO_FATAL_FAILURE(run.startWithDestination(setupPath, target));

    pressButton(run.frame, IDC_CANCEL);
    MessageBoxInfo box;
    ASSERT_TRUE(answerMessageBox("Prompt!", IDNO, Patience, &box));
    EXPECT_EQ(box.text, "Are you sure you want to quit Vorlix Test 2.1.7 Setup?");
    EXPECT_EQ(box.buttons, (std::vector<int>{IDYES, IDNO}));
    EXPECT_EQ(box.defaultButton, IDNO);
    EXPECT_EQ(shownPage(run.frame), DestinationPage);
    EXPECT_EQ(controlText(run.page(DestinationPage), IDC_DEST_FOLDER), target);
    EXPECT_TRUE(isControlEnabled(run.frame, IDC_NEXT));

    ASSERT_NO_FATAL_FAILURE(quitWizard(run.frame, run.process, Patience));
    MachineState after = machineState(scratch);
    EXPECT_EQ(after.files, before.files);
    EXPECT_FALSE(after.productKey);
}

TEST(InstallWizard, UpdateOfAnOlderVersionSkipsTheDestinationAndHidesBack)
{
    std::string scratch = freshFolder("update");
    std::string setupPath = writeTestSetup(scratch, false);
    std::string older = scratch + "\\Older";
    // Comes after writeTestSetup, which clears the key. "1.0" is below the package's 2.1.7, so the
    // setup has to ask about an older version.
    writeProductKey(older, "1.0");
    WizardRun run;
    run.start(setupPath);
    MessageBoxInfo box;
    // The question appears before the wizard's frame, so it has to be answered before waitFrame;
    // otherwise that wait would run out.
    ASSERT_TRUE(answerMessageBox("Prompt!", IDOK, Patience, &box));
    EXPECT_EQ(box.text,
              "The system is checked on your machine to install an older version, whether still continue "
              "installing this software?");
    run.waitFrame(SetupCaption);
    ASSERT_TRUE(waitForPage(run.frame, WelcomePage));
    run.next();
    ASSERT_TRUE(waitForPage(run.frame, ReadyPage));
    expectButtons(run.frame, {false, "&Install", true}, "ready after welcome");
    EXPECT_EQ(controlText(run.page(ReadyPage), IDC_READY_SUMMARY), "Destination location:\r\n" + older);
    EXPECT_FALSE(run.page(DestinationPage)) << "the destination page is never created";
    run.next();
    ASSERT_TRUE(waitForPage(run.frame, FinishPage));
    EXPECT_FALSE(isControlVisible(run.frame, IDC_BACK));
    run.finish();
    EXPECT_EQ(fileText(older + "\\ReadMe.txt"), "read me\r\n");
    std::string version;
    EXPECT_TRUE(readRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "Version", version));
    EXPECT_EQ(version, "2.1.7");
}

TEST(InstallWizard, NewerInstalledAnsweredCancelEndsBeforeAnyChange)
{
    std::string scratch = freshFolder("newer");
    std::string setupPath = writeTestSetup(scratch, true);
    std::string newer = scratch + "\\Newer";
    writeProductKey(newer, "9.0");
    MachineState before = machineState(scratch);
    WizardRun run;
    run.start(setupPath);
    MessageBoxInfo box;
    ASSERT_TRUE(answerMessageBox("Prompt!", IDCANCEL, Patience, &box));
    EXPECT_EQ(box.text,
              "The system is checked on your machine to install a newer version, whether still continue "
              "installing this software?");
    EXPECT_EQ(box.buttons, (std::vector<int>{IDOK, IDCANCEL}));
    DWORD code = 1;
    ASSERT_TRUE(waitProcess(run.process, Patience, &code));
    EXPECT_EQ(code, static_cast<DWORD>(ExitCode::Cancelled));
    EXPECT_FALSE(findTopWindow("#32770", SetupCaption));
    MachineState after = machineState(scratch);
    EXPECT_EQ(after.files, before.files);
    std::string version;
    EXPECT_TRUE(readRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "Version", version));
    EXPECT_EQ(version, "9.0");
    EXPECT_FALSE(after.uninstallEntry);
}

TEST(InstallWizard, ProgressRefusesEscAndCloseWhileTheWorkerRunsAndShowsTheLogBehindDetails)
{
    // A target whose path does not fit makes the worker ask, and so wait, on
    // the progress page until this test answers.
    std::string scratch = freshFolder("progress");
    std::string target = scratch + "\\" + std::string(170, 'p');
    std::string longName = std::string(91, 'n') + ".txt";
    std::string setupPath = writeTestSetup(scratch, false, longName);
    WizardRun run;
    ASSERT_NO_FATAL_FAILURE(run.startAndInstall(setupPath, target));

    HWND question = waitForWindow("#32770", "Error!", Patience);
    ASSERT_TRUE(question);
    EXPECT_EQ(shownPage(run.frame), ProgressPage);
    for (int id : {IDC_BACK, IDC_NEXT, IDC_CANCEL})
        EXPECT_FALSE(isControlEnabled(run.frame, id)) << id;
    HWND progress = run.page(ProgressPage);
    EXPECT_EQ(controlText(progress, IDC_PROGRESS_DETAILS), "Show &details");
    EXPECT_FALSE(isControlVisible(progress, IDC_PROGRESS_LOG));

    // Esc and the close box arrive as IDCANCEL: handled at once, nothing asked, nothing ended.
    DWORD_PTR result = 0;
    EXPECT_TRUE(SendMessageTimeoutA(run.frame, WM_COMMAND, IDCANCEL, 0, SMTO_ABORTIFHUNG, 10000, &result));
    EXPECT_TRUE(SendMessageTimeoutA(run.frame, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 10000, &result));
    EXPECT_TRUE(IsWindow(run.frame));
    EXPECT_FALSE(findTopWindow("#32770", "Prompt!"));
    EXPECT_EQ(shownPage(run.frame), ProgressPage);

    pressButton(progress, IDC_PROGRESS_DETAILS);
    ASSERT_TRUE(waitUntil([&] { return isControlVisible(progress, IDC_PROGRESS_LOG); }, Patience));
    EXPECT_FALSE(isControlVisible(progress, IDC_PROGRESS_DETAILS));
    std::vector<std::string> log = listLines(GetDlgItem(progress, IDC_PROGRESS_LOG));
    std::vector<std::string> expected = {"Output folder: " + target + "\\", "Copy file: vxclass.exe",
                                         "Copy file: ReadMe.txt", "Create folder: " + target + "\\docs\\",
                                         "Copy file: guide.txt"};
    EXPECT_EQ(log, expected);

    ASSERT_TRUE(answerMessageBox("Error!", IDIGNORE, Patience));
    ASSERT_TRUE(waitForPage(run.frame, FinishPage));
    log = listLines(GetDlgItem(progress, IDC_PROGRESS_LOG));
    EXPECT_NE(std::find(log.begin(), log.end(), "Skipped: " + longName), log.end());
    EXPECT_EQ(log.back(), "Completed");
    EXPECT_TRUE(isControlVisible(progress, IDC_PROGRESS_LOG)) << "the details never hide again";
    run.finish();
}

TEST(InstallWizard, MnemonicsAfterShowDetailsKeepTheWizardAnswering)
{
    std::string scratch = freshFolder("keys");
    std::string setupPath = writeTestSetup(scratch, false);
    WizardRun run;
    ASSERT_NO_FATAL_FAILURE(run.startWithDestination(setupPath, scratch + "\\Keyed Target"));
    run.next();
    ASSERT_TRUE(waitForPage(run.frame, ReadyPage));
    run.next();
    ASSERT_TRUE(typeKey(run.frame, 'D', true));
    ASSERT_TRUE(waitForPage(run.frame, FinishPage));
    EXPECT_TRUE(isControlVisible(run.page(ProgressPage), IDC_PROGRESS_LOG)) << "Alt+D came after the install";
    // A letter no control has makes the mnemonic search go all round from the
    // focus, which must not be left in the hidden progress page.
    ASSERT_TRUE(typeKey(run.frame, 'X', true));
    ASSERT_TRUE(typeKey(run.frame, 'F', true));
    EXPECT_TRUE(waitForWindowGone(run.frame, Patience));
}

TEST(InstallWizard, ReturnSpaceAndEscWalkBothWizards)
{
    std::string scratch = freshFolder("keyboard");
    std::string setupPath = writeTestSetup(scratch, false);
    std::string target = scratch + "\\Keyboard Target";
    WizardRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(setupPath));
    ASSERT_NO_FATAL_FAILURE(run.waitFrame(SetupCaption));
    ASSERT_TRUE(waitForPage(run.frame, WelcomePage));
    ASSERT_TRUE(typeKey(run.frame, VK_RETURN));
    ASSERT_TRUE(waitForPage(run.frame, DestinationPage));
    // Return in the folder field presses Next.
    setControlText(run.page(DestinationPage), IDC_DEST_FOLDER, target.c_str());
    ASSERT_TRUE(typeKey(run.frame, VK_RETURN));
    ASSERT_TRUE(waitForPage(run.frame, ReadyPage));

    // In the summary, Esc asks the quit question as Cancel does and Return installs.
    HWND summary = GetDlgItem(run.page(ReadyPage), IDC_READY_SUMMARY);
    PostMessageA(run.frame, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(summary), TRUE);
    ASSERT_TRUE(waitUntil([&] { return focusOf(run.frame) == summary; }, 5000));
    ASSERT_TRUE(typeKey(run.frame, VK_ESCAPE));
    HWND question = waitForWindow("#32770", "Prompt!", Patience);
    ASSERT_TRUE(answerMessageBox("Prompt!", IDNO, Patience));
    // Keys sent before the box is gone would go to the box's own loop.
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(question); }, Patience));
    EXPECT_EQ(shownPage(run.frame), ReadyPage);
    ASSERT_TRUE(typeKey(run.frame, VK_RETURN));
    ASSERT_TRUE(waitForPage(run.frame, FinishPage));
    // Space on the Finish button, which has the focus.
    ASSERT_TRUE(typeKey(run.frame, VK_SPACE));
    EXPECT_TRUE(waitForWindowGone(run.frame, Patience));
    EXPECT_TRUE(fileExists(target + "\\vxclass.exe"));

    // The uninstall wizard: Return on its first page and on its finish page.
    WizardRun uninstall;
    uninstall.process = startProcess("\"" + target + "\\Uninstall.exe\"");
    ASSERT_TRUE(uninstall.process);
    ASSERT_NO_FATAL_FAILURE(uninstall.waitFrame(UninstallCaption));
    ASSERT_TRUE(waitForPage(uninstall.frame, UninstallPage));
    ASSERT_TRUE(typeKey(uninstall.frame, VK_RETURN));
    ASSERT_TRUE(waitForPage(uninstall.frame, FinishPage));
    ASSERT_TRUE(typeKey(uninstall.frame, VK_RETURN));
    EXPECT_TRUE(waitForWindowGone(uninstall.frame, Patience));
    DWORD code = 1;
    EXPECT_TRUE(waitProcess(uninstall.process, Patience, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(fileExists(target + "\\vxclass.exe"));
}

// Return alone, from the welcome page to the end: the folder and the group as
// proposed, Install, Finish. Then the uninstall wizard with the details shown
// by Alt+D and the keys the finish page got after it, Alt+F last.
TEST(InstallWizard, ReturnAloneInstallsAndKeysAfterShowDetailsEndTheUninstall)
{
    std::string scratch = freshFolder("return");
    std::string setupPath = writeTestSetup(scratch, true);
    WizardRun run;
    ASSERT_NO_FATAL_FAILURE(run.start(setupPath));
    ASSERT_NO_FATAL_FAILURE(run.waitFrame(SetupCaption));
    for (int page : {WelcomePage, DestinationPage, ProgramGroupPage, ReadyPage}) {
        SCOPED_TRACE(page);
        ASSERT_TRUE(waitForPage(run.frame, page));
        // The page's activation sets the focus; a key before it would go elsewhere.
        Sleep(300);
        ASSERT_TRUE(typeKey(run.frame, VK_RETURN));
    }
    ASSERT_TRUE(waitForPage(run.frame, FinishPage));
    ASSERT_TRUE(typeKey(run.frame, VK_RETURN));
    EXPECT_TRUE(waitForWindowGone(run.frame, Patience));
    std::string target = specialFolder(CSIDL_PROGRAM_FILES) + "\\Vorlix Test Folder";
    ASSERT_TRUE(fileExists(target + "\\vxclass.exe")) << target;

    WizardRun uninstall;
    uninstall.process = startProcess("\"" + target + "\\Uninstall.exe\"");
    ASSERT_TRUE(uninstall.process);
    ASSERT_NO_FATAL_FAILURE(uninstall.waitFrame(UninstallCaption));
    ASSERT_TRUE(waitForPage(uninstall.frame, UninstallPage));
    // Alt+D queued behind Return: the frame takes it before the worker's
    // first report, which waits for the frame, so the progress page has it.
    HWND button = focusOf(uninstall.frame);
    PostMessageA(button, WM_KEYDOWN, VK_RETURN, 1);
    PostMessageA(button, WM_KEYUP, VK_RETURN, 1 | (3u << 30));
    ASSERT_TRUE(typeKey(uninstall.frame, 'D', true));
    ASSERT_TRUE(waitForPage(uninstall.frame, FinishPage));
    EXPECT_TRUE(isControlVisible(uninstall.page(ProgressPage), IDC_PROGRESS_LOG));
    ASSERT_TRUE(typeKey(uninstall.frame, VK_TAB));
    ASSERT_TRUE(typeKey(uninstall.frame, 'X', true));
    ASSERT_TRUE(typeKey(uninstall.frame, 'F', true));
    EXPECT_TRUE(waitForWindowGone(uninstall.frame, Patience));
    DWORD code = 1;
    EXPECT_TRUE(waitProcess(uninstall.process, Patience, &code));
    EXPECT_EQ(code, 0u);
    EXPECT_FALSE(fileExists(target + "\\vxclass.exe"));
}

TEST(InstallWizard, InstallWithGroupThenUninstallFromTheInstalledProgramsEntry)
{
    std::string scratch = freshFolder("group");
    std::string setupPath = writeTestSetup(scratch, true);
    std::string target = scratch + "\\Classroom";
    std::string programs = specialFolder(CSIDL_COMMON_PROGRAMS);
    for (const char* group : {"Zebra Suite", "Zeta Tools"})
        CreateDirectoryA((programs + "\\" + group).c_str(), nullptr);
    MachineState before = machineState(scratch);

    WizardRun run;
    ASSERT_NO_FATAL_FAILURE(run.startWithDestination(setupPath, target));
    run.next();

    ASSERT_TRUE(waitForPage(run.frame, ProgramGroupPage));
    expectButtons(run.frame, {true, "&Next >", true}, "program group");
    HWND groupPage = run.page(ProgramGroupPage);
    HWND list = GetDlgItem(groupPage, IDC_GROUP_LIST);
    EXPECT_EQ(controlText(groupPage, IDC_GROUP_NAME), "Vorlix Test Group");
    std::vector<std::string> groups = listLines(list);
    EXPECT_NE(std::find(groups.begin(), groups.end(), "Zebra Suite"), groups.end());
    setControlText(groupPage, IDC_GROUP_NAME, "zet");
    EXPECT_EQ(selectedLine(list), "Zeta Tools");
    setControlText(groupPage, IDC_GROUP_NAME, "ZEB");
    EXPECT_EQ(selectedLine(list), "Zebra Suite");
    setControlText(groupPage, IDC_GROUP_NAME, "Vorlix Wizard Group");
    EXPECT_EQ(selectedLine(list), "");
    // Return in the group field presses Next.
    ASSERT_TRUE(typeKey(run.frame, VK_RETURN));

    ASSERT_TRUE(waitForPage(run.frame, ReadyPage));
    EXPECT_EQ(controlText(run.page(ReadyPage), IDC_READY_SUMMARY),
              "Destination location:\r\n" + target +
                  "\r\n\r\nProgram Manager Group:\r\n    Vorlix Wizard Group\r\n\r\nAdditional tasks:\r\n    "
                  "Create a Start Menu icon\r\n    Create a Desktop icon\r\n    ");
    run.next();
    ASSERT_TRUE(waitForPage(run.frame, FinishPage));
    run.finish();
    EXPECT_TRUE(fileExists(programs + "\\Vorlix Wizard Group\\Classroom.lnk"));

    // The installed-programs entry starts the launcher, which starts a "zz~" copy.
    std::string uninstallString;
    ASSERT_TRUE(readRegistryString(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString", uninstallString));
    EXPECT_EQ(uninstallString, "\"" + target + "\\Uninstall.exe\"");
    std::string uninstaller = target + "\\Uninstall.exe";

    // Cancel ends the uninstall wizard at once and leaves the uninstaller
    // hidden; the uninstaller, which waited for it, ends with "cancelled by the user".
    std::string logs = freshFolder("uninstall logs");
    {
        WizardRun cancelled;
        cancelled.process = startProcess(uninstallString + " \"/LOG=" + logs + "\\cancelled.log\"");
        ASSERT_TRUE(cancelled.process);
        cancelled.waitFrame(UninstallCaption);
        ASSERT_TRUE(waitForPage(cancelled.frame, UninstallPage));
        EXPECT_EQ(WaitForSingleObject(cancelled.process, 0), static_cast<DWORD>(WAIT_TIMEOUT))
            << "the uninstaller returned before its wizard ended";
        pressButton(cancelled.frame, IDC_CANCEL);
        EXPECT_TRUE(waitForWindowGone(cancelled.frame, Patience));
        EXPECT_FALSE(findTopWindow("#32770", "Prompt!"));
        DWORD code = 0;
        EXPECT_TRUE(waitProcess(cancelled.process, Patience, &code));
        EXPECT_EQ(code, static_cast<DWORD>(ExitCode::Cancelled));
        // The copy wrote the log the launcher was given.
        EXPECT_EQ(readRunLog(logs + "\\cancelled.log").last, "exit code 1602");
    }
    DWORD attributes = GetFileAttributesA(uninstaller.c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_TRUE(attributes & FILE_ATTRIBUTE_HIDDEN);

    WizardRun uninstall;
    uninstall.process = startProcess(uninstallString + " \"/LOG=" + logs + "\\uninstall.log\"");
    ASSERT_TRUE(uninstall.process);
    uninstall.waitFrame(UninstallCaption);
    ASSERT_TRUE(waitForPage(uninstall.frame, UninstallPage));
    HWND uninstallPage = uninstall.page(UninstallPage);
    EXPECT_FALSE(isControlVisible(uninstall.frame, IDC_BACK));
    EXPECT_EQ(controlText(uninstall.frame, IDC_NEXT), "&Uninstall");
    EXPECT_EQ(controlText(uninstallPage, IDC_UNINST_FOLDER), target);
    EXPECT_EQ(IsDlgButtonChecked(uninstallPage, IDC_UNINST_PARTLY), BST_CHECKED);
    EXPECT_EQ(controlText(uninstallPage, IDC_UNINST_DESCR), PartlyDescription);
    EXPECT_TRUE(isControlEnabled(uninstallPage, IDC_UNINST_ALL));

    // Delete All asks first; No stays on the page.
    clickRadio(uninstallPage, IDC_UNINST_ALL);
    uninstall.next();
    MessageBoxInfo box;
    ASSERT_TRUE(answerMessageBox("Warning!", IDNO, Patience, &box));
    EXPECT_EQ(box.text, "Are you sure you want to completely remove Vorlix Test 2.1.7?");
    EXPECT_EQ(box.defaultButton, IDNO);
    EXPECT_EQ(shownPage(uninstall.frame), UninstallPage);

    clickRadio(uninstallPage, IDC_UNINST_PARTLY);
    EXPECT_EQ(controlText(uninstallPage, IDC_UNINST_DESCR), PartlyDescription);
    uninstall.next();
    ASSERT_TRUE(waitForPage(uninstall.frame, FinishPage));
    EXPECT_FALSE(isControlVisible(uninstall.frame, IDC_BACK));
    std::vector<std::string> log = listLines(GetDlgItem(uninstall.page(ProgressPage), IDC_PROGRESS_LOG));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Completed");
    // Finish ends the wizard, then the uninstaller with success; the entry is
    // gone by then, the uninstaller's file and its folder a moment later, and
    // so is the temporary copy.
    uninstall.finish();
    EXPECT_FALSE(readRegistryString(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString", uninstallString));
    EXPECT_TRUE(goneSoon(target));
    EXPECT_TRUE(waitUntil([] { return temporaryCopies().empty(); }, 10000));
    // Its log: the wizard's lines with their codes, the list's last line, then the exit code.
    RunLog uninstallLog = readRunLog(logs + "\\uninstall.log");
    ASSERT_FALSE(uninstallLog.steps.empty());
    EXPECT_EQ(uninstallLog.steps.back().code, Status::Completed);
    EXPECT_EQ(uninstallLog.steps.back().text, log.back());
    EXPECT_EQ(uninstallLog.steps[uninstallLog.steps.size() - 2].text, log[log.size() - 2]);
    EXPECT_EQ(uninstallLog.last, "exit code 0");

    MachineState after = machineState(scratch);
    EXPECT_EQ(after.files, before.files);
    EXPECT_FALSE(after.productKey);
    EXPECT_FALSE(after.uninstallEntry);
}

// Delete All answered with Yes: the whole installation folder goes, files
// the install did not write too, with the links and the registry entries.
TEST(InstallWizard, DeleteAllConfirmedWithYesRemovesTheWholeFolder)
{
    std::string scratch = freshFolder("delete-all");
    std::string setupPath = writeTestSetup(scratch, true);
    std::string target = scratch + "\\Classroom";
    MachineState before = machineState(scratch);
    std::vector<HostMessage> messages = runSetupRecorded(setupPath, target);
    ASSERT_FALSE(messages.empty());
    ASSERT_EQ(messages.back().text, "Completed");
    ASSERT_TRUE(CreateDirectoryA((target + "\\Saved").c_str(), nullptr));
    ASSERT_TRUE(writeFileBytes(target + "\\Saved\\lesson.vxr", textBytes("a later lesson")));
    ASSERT_TRUE(writeFileBytes(target + "\\notes.txt", textBytes("later notes")));

    WizardRun uninstall;
    uninstall.process = startProcess("\"" + target + "\\Uninstall.exe\"");
    ASSERT_TRUE(uninstall.process);
    ASSERT_NO_FATAL_FAILURE(uninstall.waitFrame(UninstallCaption));
    ASSERT_TRUE(waitForPage(uninstall.frame, UninstallPage));
    clickRadio(uninstall.page(UninstallPage), IDC_UNINST_ALL);
    uninstall.next();
    MessageBoxInfo box;
    ASSERT_TRUE(answerMessageBox("Warning!", IDYES, Patience, &box));
    EXPECT_EQ(box.text, "Are you sure you want to completely remove Vorlix Test 2.1.7?");
    ASSERT_TRUE(waitForPage(uninstall.frame, FinishPage));
    std::vector<std::string> log = listLines(GetDlgItem(uninstall.page(ProgressPage), IDC_PROGRESS_LOG));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Completed");
    uninstall.finish();

    EXPECT_TRUE(goneSoon(target)) << "Delete All leaves the folder";
    MachineState after = machineState(scratch);
    EXPECT_EQ(after.files, before.files);
    EXPECT_FALSE(after.productKey);
    EXPECT_FALSE(after.uninstallEntry);
}

// An uninstaller started by hand with the folder of another installation
// reads that folder's record, which its own seal does not cover: the wizard
// shows for that folder and uninstalls it. Started with its own folder, it
// still checks its record against its seal and refuses one changed since;
// without a seal, it takes the record as it stands.
TEST(InstallWizard, AnUninstallerStartedByHandTakesAnotherInstallationsRecord)
{
    std::string scratch = freshFolder("by-hand");
    std::string setupPath = writeTestSetup(scratch, false);
    std::string first = scratch + "\\First";
    std::string second = scratch + "\\Second";
    for (const std::string& target : {first, second}) {
        std::vector<HostMessage> messages = runSetupRecorded(setupPath, target);
        ASSERT_FALSE(messages.empty());
        ASSERT_EQ(messages.back().text, "Completed") << target;
    }

    WizardRun uninstall;
    uninstall.process = startProcess("\"" + first + "\\Uninstall.exe\" \"" + second + "\"");
    ASSERT_NE(uninstall.process, nullptr);
    ASSERT_NO_FATAL_FAILURE(uninstall.waitFrame(UninstallCaption));
    ASSERT_TRUE(waitForPage(uninstall.frame, UninstallPage));
    EXPECT_EQ(controlText(uninstall.page(UninstallPage), IDC_UNINST_FOLDER), second);
    uninstall.next();
    ASSERT_TRUE(waitForPage(uninstall.frame, FinishPage));
    uninstall.finish();
    EXPECT_FALSE(fileExists(second));
    EXPECT_TRUE(fileExists(first + "\\vxclass.exe"));

    // A letter of the first record's product name, changed as the reader would take it.
    std::vector<uint8_t> stub;
    ASSERT_TRUE(readFileBytes(stubPath(), stub));
    FILE* file = fopen((first + "\\Uninstall.exe").c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(fseek(file, static_cast<long>(stub.size()) + 1, SEEK_SET), 0);
    int letter = fgetc(file);
    ASSERT_EQ(fseek(file, static_cast<long>(stub.size()) + 1, SEEK_SET), 0);
    fputc(letter ^ 0x20, file);
    fclose(file);
    expectInitializationFailure("\"" + first + "\\Uninstall.exe\" \"" + first + "\"");
    EXPECT_TRUE(fileExists(first + "\\vxclass.exe"));

    // Without its seal, as an install on a system without SHA-256 writes it,
    // the same record is taken as it stands, through the launcher's copy too.
    // The slot is where the built stub has its marker; the uninstaller's
    // marker may stand at an aligned offset in code before it.
    int64_t slot = findSlot(stub.data(), stub.size(), SetupMarker);
    ASSERT_GE(slot, 0);
    file = fopen((first + "\\Uninstall.exe").c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    const std::vector<uint8_t> noSeal(SlotSize - SlotLengthOffset, 0);
    ASSERT_EQ(fseek(file, static_cast<long>(slot + SlotLengthOffset), SEEK_SET), 0);
    ASSERT_EQ(fwrite(noSeal.data(), 1, noSeal.size(), file), noSeal.size());
    fclose(file);
    std::string changedCaption = UninstallCaption;
    changedCaption[1] = static_cast<char>(changedCaption[1] ^ 0x20);
    WizardRun unsealed;
    unsealed.process = startProcess("\"" + first + "\\Uninstall.exe\"");
    ASSERT_TRUE(unsealed.process);
    ASSERT_NO_FATAL_FAILURE(unsealed.waitFrame(changedCaption.c_str()));
    ASSERT_TRUE(waitForPage(unsealed.frame, UninstallPage));
    unsealed.next();
    ASSERT_TRUE(waitForPage(unsealed.frame, FinishPage));
    unsealed.finish();
    EXPECT_FALSE(fileExists(first + "\\vxclass.exe"));
    forgetProduct();
}

namespace {

// The product of the kill table: small files in nested folders around one
// large file written from a stored stream, so that a kill can meet it half
// written; a group link and a desktop link.
const uint32_t LargeSize = 48u << 20;
const char LargeName[] = "media\\lesson.vxr";

// Names are relative to the installation folder, links are full paths. The large file is in names
// but in neither list of entries, because its content is produced while writing and is checked
// separately.
struct KillProduct {
    std::vector<PackedEntry> before;  // the files in front of the large one
    std::vector<PackedEntry> after;
    std::vector<std::string> names;  // every packed name, in package order
    std::vector<std::string> links;
};

// 41 files in front, the large one, and 80 behind it make 122 names. The order of names is the
// order in the package and has to stay so, since the uninstaller's record is compared with it line
// by line. With i % 4 the later files spread over four folders: part0, part4 and part8 go to
// unit0.
KillProduct killProduct()
{
    KillProduct product;
    product.before.push_back({"vxclass.exe", textBytes("main program of the test product")});
    for (int i = 0; i < 40; ++i)
        product.before.push_back({"docs\\page" + std::to_string(i) + ".txt", textBytes("page " + std::to_string(i))});
    for (int i = 0; i < 80; ++i)
        product.after.push_back({"lessons\\unit" + std::to_string(i % 4) + "\\part" + std::to_string(i) + ".txt",
                                 noiseBytes(300 + i, static_cast<uint32_t>(i))});
    for (const PackedEntry& entry : product.before)
        product.names.push_back(entry.name);
    product.names.push_back(LargeName);
    for (const PackedEntry& entry : product.after)
        product.names.push_back(entry.name);
    // The link names must match what the setup writes to the letter, including the two spaces
    // after "Uninstall".
    product.links = {specialFolder(CSIDL_COMMON_PROGRAMS) + "\\Vorlix Test Group\\Classroom.lnk",
                     specialFolder(CSIDL_COMMON_PROGRAMS) + "\\Vorlix Test Group\\Uninstall  Vorlix Test.lnk",
                     specialFolder(CSIDL_COMMON_DESKTOPDIRECTORY) + "\\Classroom Desktop.lnk"};
    return product;
}

// solid: the same files in a solid area of 32 MiB blocks, in the same order.
bool writeKillSetup(const std::string& path, const KillProduct& product, bool solid = false)
{
    forgetProduct();
    SetupData identity;
    testIdentity(identity);
    TestPackage package;
    package.header = &identity;
    package.programGroup = "Vorlix Test Group";
    package.group = {{"Classroom", "vxclass.exe"}};
    package.desktop = {{"Classroom Desktop", "vxclass.exe"}};
    if (solid) {
        std::vector<PackedEntry> files = product.before;
        files.push_back({LargeName, Bytes(LargeSize, 0)});
        files.insert(files.end(), product.after.begin(), product.after.end());
        package.files = files;
        package.solidBlockSize = SolidBlockSizeMax;
        return writeSetupFile(path, packageBytes(package));
    }
    Bytes lists = packageBytes(package);
    lists.resize(lists.size() - 4);  // the file count follows here
    Bytes front = fileAreaBytes(product.before);
    Bytes back = fileAreaBytes(product.after);
    if (!writeSetupFile(path, lists))
        return false;
    FILE* file = fopen(path.c_str(), "ab");
    if (!file)
        return false;
    bool written = writeFileCount(file, static_cast<uint32_t>(product.names.size())) &&
                   fwrite(front.data() + 4, 1, front.size() - 4, file) == front.size() - 4 &&
                   appendStoredZeros(file, LargeName, LargeSize) &&
                   fwrite(back.data() + 4, 1, back.size() - 4, file) == back.size() - 4;
    return fclose(file) == 0 && written;
}

// -1 means that there is no such file, which keeps it apart from an empty one. The kill condition
// for the half written file asks for more than 0 and so leaves out both.
int64_t sizeOf(const std::string& path)
{
    WIN32_FILE_ATTRIBUTE_DATA info;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info))
        return -1;
    // The high part is widened before the shift, as a 32-bit value cannot be shifted by 32. A high
    // part of 1 and a low part of 0 give 4294967296.
    return (int64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}

// The content must be zeros throughout and the length exactly LargeSize. A cut-off file fails on
// the length, and the first block with another byte ends the reading. A complete file takes 768
// blocks of 64 KiB.
bool largeFileWhole(const std::string& path)
{
    FILE* file = fopen(path.c_str(), "rb");
    if (!file)
        return false;
    static char block[1 << 16];
    uint64_t total = 0;
    bool zeros = true;
    for (size_t got; zeros && (got = fread(block, 1, sizeof block, file)) > 0; total += got)
        zeros = std::all_of(block, block + got, [](char c) { return c == 0; });
    fclose(file);
    return zeros && total == LargeSize;
}

int presentFiles(const std::string& dir, const KillProduct& product)
{
    int present = 0;
    for (const std::string& name : product.names)
        present += fileExists(dir + name);
    return present;
}

// The product's files still there, asked again only for those not yet seen gone,
// so that a poll near the end of the deletes is quick.
struct RemainingFiles {
    std::vector<std::string> paths;

    RemainingFiles(const std::string& dir, const KillProduct& product)
    {
        for (const std::string& name : product.names)
            paths.push_back(dir + name);
    }
    size_t count()
    {
        // Names seen gone are dropped for good, so a file that came back later would not be
        // counted. Call count() once before the uninstall starts to get the total.
        paths.erase(std::remove_if(paths.begin(), paths.end(), [](const std::string& path) { return !fileExists(path); }),
                    paths.end());
        return paths.size();
    }
};

// The names the uninstaller's record lists; empty when it cannot be read.
std::vector<std::string> recordedNames(const std::string& folder)
{
    std::vector<std::string> names;
    Bytes stub;
    FILE* file = fopen((folder + "\\Uninstall.exe").c_str(), "rb");
    if (!file || !readFileBytes(stubPath(), stub)) {
        if (file)
            fclose(file);
        return names;
    }
    SetupData* record = new SetupData();
    int32_t count = 0;
    // The record begins directly behind the stub, so the stub's length is the offset to read from.
    // If the uninstaller is missing, cut short or without a readable record, the names stay empty,
    // and a comparison with the product's names then fails.
    if (fseek(file, static_cast<long>(stub.size()), SEEK_SET) == 0 &&
        readUninstallRecordFrom(file, folder.c_str(), *record, nullptr, &count))
        names = fileNamesOf(record->installedFiles);
    fclose(file);
    return names;
}

// What a run left behind, in one line for the test's output.
std::string leftBehind(const std::string& folder, const KillProduct& product)
{
    std::string dir = folder + "\\";
    int links = 0;
    for (const std::string& link : product.links)
        links += fileExists(link);
    std::string value;
    char line[512];
    snprintf(line, sizeof line,
             "folder %s, packed files %d of %d, %s %lld of %lu bytes, Uninstall.exe %s (record of %d files)%s, "
             "links %d of %d, product key %s, uninstall entry %s",
             fileExists(folder) ? "yes" : "no", presentFiles(dir, product), static_cast<int>(product.names.size()),
             LargeName, static_cast<long long>(sizeOf(dir + LargeName)), static_cast<unsigned long>(LargeSize),
             fileExists(dir + "Uninstall.exe") ? "yes" : "no", static_cast<int>(recordedNames(folder).size()),
             fileExists(dir + "Uninstall.exe.part") ? ", Uninstall.exe.part" : "", links,
             static_cast<int>(product.links.size()),
             readRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "Version", value) ? "yes" : "no",
             readRegistryString(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString", value) ? "yes" : "no");
    return line;
}

// Runs the setup unattended and ends it with TerminateProcess as soon as
// killNow holds: asked with each host message while the setup waits for the
// answer, and with none between messages while the setup works. True when
// the setup was killed.
bool runSetupUntilKilled(const std::string& setupPath, const std::string& folder,
                         const std::function<bool(const HostMessage*)>& killNow)
{
    HostRecorder recorder;
    EXPECT_TRUE(createHostRecorder(recorder));
    std::string line = "\"" + setupPath + "\" -d x " +
                       std::to_string(static_cast<long long>(reinterpret_cast<INT_PTR>(recorder.window))) + " x \"" +
                       folder + "\"";
    HANDLE process = startProcess(line);
    EXPECT_TRUE(process);
    if (!process)
        return false;
    bool killed = false;
    recorder.onMessage = [&](const HostMessage& message) {
        if (!killed && killNow(&message))
            killed = TerminateProcess(process, 1) != FALSE;
    };
    DWORD start = GetTickCount();
    while (WaitForSingleObject(process, 0) == WAIT_TIMEOUT && GetTickCount() - start < Patience) {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        // Polled without a pause: the uninstaller is written in a few milliseconds.
        if (!killed && killNow(nullptr))
            killed = TerminateProcess(process, 1) != FALSE;
    }
    EXPECT_EQ(WaitForSingleObject(process, Patience), WAIT_OBJECT_0);
    CloseHandle(process);
    destroyHostRecorder(recorder);
    return killed;
}

// Runs the folder's Uninstall.exe through its wizard with the choice given.
// With stopWhen, the wizard's process is killed as soon as it holds instead.
// True when the wizard ran (to its end or to the kill).
bool uninstallThroughTheWizard(const std::string& folder, bool deleteAll,
                               const std::function<bool()>& stopWhen = nullptr)
{
    WizardRun uninstall;
    uninstall.process = startProcess("\"" + folder + "\\Uninstall.exe\"");
    if (!uninstall.process)
        return false;
    uninstall.waitFrame(UninstallCaption);
    if (!uninstall.frame || !waitForPage(uninstall.frame, UninstallPage))
        return false;
    DWORD processId = 0;
    GetWindowThreadProcessId(uninstall.frame, &processId);
    HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, processId);
    if (!process)
        return false;
    if (deleteAll)
        clickRadio(uninstall.page(UninstallPage), IDC_UNINST_ALL);
    uninstall.next();
    if (deleteAll) {
        EXPECT_TRUE(answerMessageBox("Warning!", IDYES, Patience));
    }
    bool ran = false;
    if (stopWhen) {
        // Polled without a pause: a kill point may last only one logged step.
        DWORD start = GetTickCount();
        while (!ran && WaitForSingleObject(process, 0) == WAIT_TIMEOUT && GetTickCount() - start < Patience)
            ran = stopWhen() && TerminateProcess(process, 1);
        EXPECT_EQ(WaitForSingleObject(process, Patience), WAIT_OBJECT_0);
    } else {
        ran = waitForPage(uninstall.frame, FinishPage);
        if (ran)
            uninstall.finish();
    }
    CloseHandle(process);
    return ran;
}

void expectProductGone(const std::string& folder, const KillProduct& product)
{
    EXPECT_EQ(presentFiles(folder + "\\", product), 0);
    // The uninstaller's own file and the folder go a moment after its end.
    EXPECT_TRUE(goneSoon(folder + "\\Uninstall.exe"));
    EXPECT_TRUE(goneSoon(folder)) << "the folder holds only the product's files";
    for (const std::string& link : product.links)
        EXPECT_FALSE(fileExists(link)) << link;
    std::string value;
    EXPECT_FALSE(readRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "Version", value));
    EXPECT_FALSE(readRegistryString(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString", value));
}

// Checks more than that the files exist: contents, the large file, the record, the links and both
// registry entries. The record has to list all names once and in package order, even though an
// earlier run may already have written some of the files.
void expectProductComplete(const std::string& folder, const KillProduct& product)
{
    std::string dir = folder + "\\";
    for (const std::vector<PackedEntry>* files : {&product.before, &product.after}) {
        for (const PackedEntry& file : *files) {
            Bytes content;
            EXPECT_TRUE(readFileBytes(dir + file.name, content) && content == file.content) << file.name;
        }
    }
    EXPECT_TRUE(largeFileWhole(dir + LargeName));
    EXPECT_EQ(recordedNames(folder), product.names);
    for (const std::string& link : product.links)
        EXPECT_TRUE(fileExists(link)) << link;
    std::string installPath;
    EXPECT_TRUE(readRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "InstallPath", installPath));
    EXPECT_EQ(installPath, folder);
    EXPECT_TRUE(readRegistryString(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString", installPath));
}

// The "zz~" copy goes with the copy's process, also when that is killed.
void expectNoTemporaryCopyLeft()
{
    std::vector<std::string> left;
    EXPECT_TRUE(waitUntil(
        [&] {
            left = temporaryCopies();
            return left.empty();
        },
        10000))
        << left.size() << " copies left, the first " << (left.empty() ? "" : left.front());
}

}  // namespace

// A setup killed at a chosen point and run again into the same folder ends
// with the product complete; its uninstaller then removes all of it.
TEST(KilledAndRunAgain, SetupKilledAtEachStepCompletesOnTheNextRun)
{
    KillProduct product = killProduct();
    int64_t earlierUninstaller = 0;  // its size, for a run over an earlier install
    const struct {
        const char* name;
        bool overAnEarlierInstall;
        std::function<bool(const HostMessage*, const std::string& dir)> killNow;
    } rows[] = {
        {"before the first file", false, [](const HostMessage* message, const std::string&) {
             return message && message->code == 0x50001;
         }},
        {"in the middle of the files, the large file half written", false,
         [](const HostMessage*, const std::string& dir) {
             int64_t written = sizeOf(dir + LargeName);
             return written > 0 && written < LargeSize;
         }},
        {"after the files and links, before the uninstaller", false, [](const HostMessage* message, const std::string&) {
             return message && message->code == 0x50004 && message->text.find("Classroom Desktop.lnk") != std::string::npos;
         }},
        // Met by a write under a name of its own as by one that truncates the older file.
        {"over an earlier install, while the uninstaller is written", true,
         [&earlierUninstaller](const HostMessage*, const std::string& dir) {
             int64_t size = sizeOf(dir + "Uninstall.exe");
             return fileExists(dir + "Uninstall.exe.part") || (size >= 0 && size < earlierUninstaller);
         }},
        {"after the uninstaller, before the registry", false, [](const HostMessage* message, const std::string&) {
             return message && message->code == 0x50005;
         }},
    };
    int index = 0;
    for (bool solid : {false, true}) {
        for (const auto& row : rows) {
            SCOPED_TRACE(std::string(row.name) + (solid ? ", solid layout" : ""));
            std::string scratch = freshFolder("killed-setup" + std::to_string(++index));
            std::string setupPath = scratch + "\\setup.exe";
            ASSERT_TRUE(writeKillSetup(setupPath, product, solid));
            std::string folder = scratch + "\\Classroom";
            std::string dir = folder + "\\";
            if (row.overAnEarlierInstall) {
                std::vector<HostMessage> earlier = runSetupRecorded(setupPath, folder);
                ASSERT_FALSE(earlier.empty());
                ASSERT_EQ(earlier.back().text, "Completed");
                earlierUninstaller = sizeOf(dir + "Uninstall.exe");
            }
            EXPECT_TRUE(runSetupUntilKilled(setupPath, folder, [&](const HostMessage* message) {
                return row.killNow(message, dir);
            })) << "the setup ended before the kill";
            printf("killed %s: left %s\n", row.name, leftBehind(folder, product).c_str());
            if (fileExists(dir + "Uninstall.exe")) {
                EXPECT_EQ(recordedNames(folder), product.names) << "a torn uninstaller";
            }

            std::vector<HostMessage> messages = runSetupRecorded(setupPath, folder);
            ASSERT_FALSE(messages.empty());
            EXPECT_EQ(messages.back().text, "Completed");
            expectProductComplete(folder, product);

            EXPECT_TRUE(uninstallThroughTheWizard(folder, false));
            expectProductGone(folder, product);
            printf("run again and uninstalled: left %s\n", leftBehind(folder, product).c_str());
            removeTree(scratch);
        }
    }
}

// The uninstaller killed in the middle of its deletes, at the end of the
// product's files, and (Delete Partly) once the links and registry entries
// are gone: started again, it finishes, and the product is gone. The
// uninstaller itself must outlast everything else of the product, or nothing
// is left that could finish the uninstall.
TEST(KilledAndRunAgain, UninstallKilledDuringItsDeletesFinishesOnTheNextRun)
{
    KillProduct product = killProduct();
    enum KillPoint { InTheMiddle, AsTheLastFileGoes, AfterLinksAndRegistry };
    const char* const killPointNames[] = {", killed in the middle", ", killed as the product's last file goes",
                                          ", killed once the links and registry entries are gone"};
    const struct {
        bool deleteAll;
        KillPoint killPoint;
    } rows[] = {{false, InTheMiddle}, {false, AsTheLastFileGoes}, {false, AfterLinksAndRegistry},
                {true, InTheMiddle},  {true, AsTheLastFileGoes}};
    int index = 0;
    for (const auto& row : rows) {
        std::string name = std::string(row.deleteAll ? "Delete All" : "Delete Partly") + killPointNames[row.killPoint];
        SCOPED_TRACE(name);
        std::string scratch = freshFolder("killed-uninstall" + std::to_string(++index));
        std::string setupPath = scratch + "\\setup.exe";
        ASSERT_TRUE(writeKillSetup(setupPath, product));
        std::string folder = scratch + "\\Classroom";
        std::string dir = folder + "\\";
        std::vector<HostMessage> messages = runSetupRecorded(setupPath, folder);
        ASSERT_FALSE(messages.empty());
        ASSERT_EQ(messages.back().text, "Completed");

        RemainingFiles remaining(dir, product);
        size_t total = remaining.count();
        std::string uninstaller = dir + "Uninstall.exe";
        ASSERT_TRUE(uninstallThroughTheWizard(folder, row.deleteAll, [&] {
            size_t present = remaining.count();
            bool uninstallerThere = fileExists(uninstaller);
            std::string value;
            switch (row.killPoint) {
            case InTheMiddle:
                return present > 0 && present < total - 10;
            case AsTheLastFileGoes:
                return present == 0 ? uninstallerThere : !uninstallerThere;
            case AfterLinksAndRegistry:
                // An uninstaller gone before them is a kill point too: nothing is left to finish.
                return !uninstallerThere ||
                       (std::none_of(product.links.begin(), product.links.end(),
                                     [](const std::string& link) { return fileExists(link); }) &&
                        !readRegistryString(HKEY_LOCAL_MACHINE, UninstallKey, "UninstallString", value));
            }
            return false;
        })) << "the uninstall was not met at its kill point";
        printf("uninstall (%s): left %s\n", name.c_str(), leftBehind(folder, product).c_str());
        expectNoTemporaryCopyLeft();

        ASSERT_TRUE(fileExists(uninstaller)) << "nothing is left to finish the uninstall";
        EXPECT_TRUE(uninstallThroughTheWizard(folder, row.deleteAll));
        EXPECT_FALSE(findTopWindow("#32770", "Error!"));
        expectProductGone(folder, product);
        printf("uninstalled again: left %s\n", leftBehind(folder, product).c_str());
        removeTree(scratch);
    }
}

namespace {

void installSignedUnattended(const std::string& setup, const std::string& target)
{
    HostRecorder recorder;
    ASSERT_TRUE(createHostRecorder(recorder));
    // EXPECT and not ASSERT, so that the recorder is destroyed whatever the result. The messages
    // stay in the recorder object and are examined afterwards.
    EXPECT_EQ(runUnattended(recorder, setup, target.c_str()), 0);
    destroyHostRecorder(recorder);
    ASSERT_FALSE(recorder.messages.empty());
    EXPECT_EQ(recorder.messages.back().text, "Completed");
}

void installSignedThroughTheWizard(const std::string& setup, const std::string& target)
{
    WizardRun run;
    ASSERT_NO_FATAL_FAILURE(run.startAndInstall(setup, target));
    ASSERT_TRUE(waitForPage(run.frame, FinishPage));
    std::vector<std::string> log = listLines(GetDlgItem(run.page(ProgressPage), IDC_PROGRESS_LOG));
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), "Completed");
    run.finish();
}

}  // namespace

// The signature sits behind the package: the stub reads its package from
// stubSize on and must take no notice of it, in either run. The uninstaller
// each writes carries no signature entry, reads its record and uninstalls.
TEST(SignedSetup, InstallsByteExactUnattendedAndThroughTheWizardAndItsUninstallerUninstalls)
{
    SignedSetup files;
    if (!signedSetupOf(files))
        GTEST_SKIP() << "run by signed_setup.sh, which signs the setup";
    struct Run {
        const char* name;
        void (*install)(const std::string& setup, const std::string& target);
    };
    const Run runs[] = {{"unattended", installSignedUnattended}, {"wizard", installSignedThroughTheWizard}};
    for (const Run& r : runs) {
        SCOPED_TRACE(r.name);
        // The signed setup comes ready made, so writeTestSetup, which otherwise clears the keys,
        // is not called. A key left by an earlier install would bring up a question or skip the
        // Destination page.
        forgetProduct();
        std::string target = freshFolder(std::string("signed-") + r.name) + "\\Product";
        ASSERT_NO_FATAL_FAILURE(r.install(files.setup, target));
        expectProductInstalled(files, target);
        ASSERT_NO_FATAL_FAILURE(expectCleanUninstaller(files, target));
        // Has to come last, since it removes the files and the uninstaller that the two checks
        // before it read.
        uninstallWithItsUninstaller(target);
    }
}

// A sealed setup changed after it was made shows its pages, but Install ends
// in the damaged-package box and nothing is created.
TEST(InstallWizard, ChangedSetupIsRefusedAtInstallBeforeAnythingIsCreated)
{
    std::string scratch = freshFolder("changed");
    std::string setupPath = writeTestSetup(scratch, true);
    Bytes image;
    ASSERT_TRUE(readFileBytes(setupPath, image));
    image.back() ^= 0x01;  // the last file's check value: the start-up reads no stream
    ASSERT_TRUE(writeFileBytes(setupPath, image));
    std::string target = scratch + "\\Target";
    WizardRun run;
    ASSERT_NO_FATAL_FAILURE(run.startWithDestination(setupPath, target));
    run.next();
    ASSERT_TRUE(waitForPage(run.frame, ProgramGroupPage));
    run.next();
    ASSERT_TRUE(waitForPage(run.frame, ReadyPage));
    run.next();
    MessageBoxInfo box;
    ASSERT_TRUE(answerMessageBox("Error!", IDOK, Patience, &box));
    EXPECT_EQ(box.text, "Initializtion failed!");
    EXPECT_FALSE(fileExists(target));
    EXPECT_FALSE(fileExists(specialFolder(CSIDL_COMMON_PROGRAMS) + "\\Vorlix Test Group"));
    std::string value;
    EXPECT_FALSE(readRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "InstallPath", value));
    EXPECT_TRUE(listLines(GetDlgItem(run.page(ProgressPage), IDC_PROGRESS_LOG)).empty());
    removeTree(scratch);
}

namespace {

// Big enough that the package check outlasts the splash and the way to
// Install, several times over: a gibibyte of zeros in stored deflate blocks.
const uint32_t CheckedZeros = 1u << 30;
// The check and the install of that gibibyte under emulation take a while.
const DWORD LargePatience = 400000;

// A sealed setup of a small program and the zeros, written piece by piece;
// zerosAt is a byte of the zeros' stored data, past every header the start-up reads.
std::string writeLargeSealedSetup(const std::string& scratch, int64_t& zerosAt)
{
    forgetProduct();
    Bytes lists = testIdentityLists();
    Bytes programArea = fileAreaBytes({{"vxclass.exe", textBytes("main program of the test product")}});
    std::string path = scratch + "\\setup.exe";
    EXPECT_TRUE(writeSetupFile(path, lists));
    // Not opened for appending: there the C library's positions do not count the file's bytes.
    FILE* file = fopen(path.c_str(), "r+b");
    EXPECT_NE(file, nullptr);
    if (!file)
        return path;
    bool written = _fseeki64(file, 0, SEEK_END) == 0 && writeFileCount(file, 2) &&
                   fwrite(programArea.data() + 4, 1, programArea.size() - 4, file) == programArea.size() - 4;
    zerosAt = _ftelli64(file) + PackedFileNameSize + 4 + 2 + 5 + 1000;  // name, size, zlib and block headers
    written = written && appendStoredZeros(file, "zeros.bin", CheckedZeros);
    EXPECT_EQ(fclose(file), 0);
    EXPECT_TRUE(written);
    EXPECT_TRUE(sealSetupFile(path));
    return path;
}

bool flipByte(const std::string& path, int64_t at)
{
    FILE* file = fopen(path.c_str(), "r+b");
    if (!file)
        return false;
    int byte = _fseeki64(file, at, SEEK_SET) == 0 ? fgetc(file) : EOF;
    bool flipped = byte != EOF && _fseeki64(file, at, SEEK_SET) == 0 && fputc(byte ^ 0x01, file) != EOF;
    return fclose(file) == 0 && flipped;
}

}  // namespace

// Install pressed while the package check still runs waits for it, showing
// its progress and creating nothing meanwhile: a setup changed after it was
// sealed is then refused, the sealed one installed.
TEST(PackageCheck, InstallWaitsForTheCheckThenRefusesAChangedSetupAndInstallsTheSealedOne)
{
    std::string scratch = freshFolder("checked");
    int64_t zerosAt = 0;
    std::string setupPath = writeLargeSealedSetup(scratch, zerosAt);
    ASSERT_FALSE(HasFailure());
    const char* const waiting = "Initializing, please wait...";
    for (bool changed : {true, false}) {
        SCOPED_TRACE(changed ? "changed" : "sealed");
        // The same byte flipped, and flipped back.
        ASSERT_TRUE(flipByte(setupPath, zerosAt));
        forgetProduct();
        std::string target = scratch + (changed ? "\\Changed" : "\\Sealed");
        WizardRun run;
        ASSERT_NO_FATAL_FAILURE(run.startAndInstall(setupPath, target));
        ASSERT_TRUE(waitForPage(run.frame, ProgressPage));
        HWND progress = run.page(ProgressPage);
        ASSERT_TRUE(waitUntil([&] { return controlText(progress, IDC_PROGRESS_STATUS) == waiting; }, 10000))
            << "Install did not wait for the check, or the check had ended already: \""
            << controlText(progress, IDC_PROGRESS_STATUS) << "\"";
        EXPECT_FALSE(fileExists(target)) << "created while the check runs";
        if (changed) {
            MessageBoxInfo box;
            ASSERT_TRUE(answerMessageBox("Error!", IDOK, LargePatience, &box));
            EXPECT_EQ(box.text, "Initializtion failed!");
            EXPECT_FALSE(fileExists(target));
            EXPECT_TRUE(listLines(GetDlgItem(progress, IDC_PROGRESS_LOG)).empty());
            std::string value;
            EXPECT_FALSE(readRegistryString(HKEY_LOCAL_MACHINE, ProductKey, "InstallPath", value));
            // The aborted worker leaves Cancel, the one way out.
            ASSERT_TRUE(waitUntil([&] { return isControlEnabled(run.frame, IDC_CANCEL); }, Patience));
            pressButton(run.frame, IDC_CANCEL);
            ASSERT_TRUE(answerMessageBox("Prompt!", IDYES, Patience));
            EXPECT_TRUE(waitForWindowGone(run.frame, Patience));
        } else {
            ASSERT_TRUE(waitUntil([&] { return shownPage(run.frame) == FinishPage; }, LargePatience))
                << controlText(progress, IDC_PROGRESS_STATUS);
            EXPECT_EQ(fileText(target + "\\vxclass.exe"), "main program of the test product");
            WIN32_FILE_ATTRIBUTE_DATA info;
            ASSERT_TRUE(GetFileAttributesExA((target + "\\zeros.bin").c_str(), GetFileExInfoStandard, &info));
            EXPECT_EQ((uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow, uint64_t(CheckedZeros));
            run.finish();
        }
    }
    removeTree(scratch);
}
