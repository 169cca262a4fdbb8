// Walks both wizards of a setup file page by page and asks for a screenshot
// of each: it writes NAME.request (the frame's client rectangle on the screen) into the
// exchange folder and waits for NAME.done, which scripts/screenshots.sh
// writes after capturing the screen.
//   wizard_screens SETUP.exe EXCHANGE-FOLDER PRODUCT-NAME VERSION
//   wizard_screens --vendor SETUP.exe EXCHANGE-FOLDER PRODUCT-NAME VERSION
// The second walks a vendor's branded install (welcome, licence, finish) as
// vendor-1-welcome, vendor-2-license and vendor-3-finish.
#include <windows.h>
#include <shlobj.h>
#include <cstdio>
#include <string>
#include "automation.h"
#include "resources/resource.h"
#include "test_support.h"

namespace {

const DWORD Patience = 120000;
std::string exchange;

bool fail(const char* what)
{
    fprintf(stderr, "wizard_screens: %s\n", what);
    return false;
}

bool shoot(HWND frame, const char* name)
{
    // Let every control finish painting first.
    RedrawWindow(frame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Sleep(300);
    // The client area: without a window manager nobody draws the caption.
    RECT area;
    GetClientRect(frame, &area);
    MapWindowPoints(frame, nullptr, reinterpret_cast<POINT*>(&area), 2);
    std::string base = exchange + "\\" + name;
    FILE* request = fopen((base + ".request").c_str(), "w");
    if (!request)
        return fail("cannot write a request");
    fprintf(request, "%ldx%ld+%ld+%ld\n", area.right - area.left, area.bottom - area.top, area.left, area.top);
    fclose(request);
    if (!waitUntil([&] { return fileExists(base + ".done"); }, Patience))
        return fail("no screenshot taken");
    printf("%s\n", name);
    return true;
}

bool shownControl(HWND frame, int controlId, HWND* page)
{
    for (HWND child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        if ((GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) && GetDlgItem(child, controlId)) {
            if (page)
                *page = child;
            return true;
        }
    }
    return false;
}

bool waitShown(HWND frame, int controlId, HWND* page = nullptr)
{
    return waitUntil([&] { return shownControl(frame, controlId, page); }, Patience);
}

// Waits until the worker has logged some lines, opens the details and shoots.
bool shootProgress(HWND frame, const char* name)
{
    HWND page = nullptr;
    if (!waitShown(frame, IDC_PROGRESS_BAR, &page))
        return fail("no progress page");
    HWND log = GetDlgItem(page, IDC_PROGRESS_LOG);
    waitUntil([&] { return SendMessageA(log, LB_GETCOUNT, 0, 0) > 40; }, Patience);
    pressButton(page, IDC_PROGRESS_DETAILS);
    waitUntil([&] { return isControlVisible(page, IDC_PROGRESS_LOG); }, Patience);
    return shoot(frame, name);
}

// The setup started and its wizard found; null, after saying why, when not.
HWND startWizard(const std::string& setupPath, const char* caption, HANDLE& process)
{
    process = startProcess("\"" + setupPath + "\"");
    if (!process) {
        fail("cannot start the setup");
        return nullptr;
    }
    HWND frame = waitForWindow("#32770", caption, Patience);
    if (!frame)
        fail("no setup wizard");
    return frame;
}

bool walkInstall(const std::string& setupPath, const char* caption)
{
    HANDLE process = nullptr;
    HWND frame = startWizard(setupPath, caption, process);
    if (!frame)
        return false;
    HWND page = nullptr;
    bool shot = waitShown(frame, IDC_WELCOME_TITLE) && shoot(frame, "install-1-welcome");
    pressButton(frame, IDC_NEXT);
    shot = shot && waitShown(frame, IDC_DEST_FOLDER, &page) && shoot(frame, "install-2-destination");
    pressButton(frame, IDC_NEXT);
    shot = shot && waitShown(frame, IDC_GROUP_NAME, &page);
    if (shot) {
        setControlText(page, IDC_GROUP_NAME, "Acc");
        shot = shoot(frame, "install-3-program-group");
        setControlText(page, IDC_GROUP_NAME, "Vorlix Classroom");
    }
    pressButton(frame, IDC_NEXT);
    shot = shot && waitShown(frame, IDC_READY_SUMMARY) && shoot(frame, "install-4-ready");
    pressButton(frame, IDC_NEXT);
    shot = shot && shootProgress(frame, "install-5-progress");
    shot = shot && waitShown(frame, IDC_FINISH_TITLE) && shoot(frame, "install-6-finish");
    pressButton(frame, IDC_NEXT);
    waitProcess(process, Patience, nullptr);
    CloseHandle(process);
    return shot;
}

bool walkUninstall(const std::string& uninstallString, const char* caption)
{
    // The uninstaller waits for its wizard's end.
    HANDLE process = startProcess(uninstallString);
    if (!process)
        return fail("cannot start the uninstaller");
    HWND frame = waitForWindow("#32770", caption, Patience);
    if (!frame) {
        CloseHandle(process);
        return fail("no uninstall wizard");
    }
    bool shot = waitShown(frame, IDC_UNINST_FOLDER) && shoot(frame, "uninstall-1-uninstall");
    pressButton(frame, IDC_NEXT);
    shot = shot && shootProgress(frame, "uninstall-2-progress");
    shot = shot && waitShown(frame, IDC_FINISH_TITLE) && shoot(frame, "uninstall-3-finish");
    pressButton(frame, IDC_NEXT);
    waitForWindowGone(frame, Patience);
    waitProcess(process, Patience, nullptr);
    CloseHandle(process);
    return shot;
}

// A branded install: its welcome, its licence accepted, and its finish page.
bool walkVendorInstall(const std::string& setupPath, const char* caption)
{
    HANDLE process = nullptr;
    HWND frame = startWizard(setupPath, caption, process);
    if (!frame)
        return false;
    HWND page = nullptr;
    bool shot = waitShown(frame, IDC_WELCOME_TITLE) && shoot(frame, "vendor-1-welcome");
    pressButton(frame, IDC_NEXT);
    shot = shot && waitShown(frame, IDC_LICENSE_TEXT, &page);
    if (shot) {
        SendMessageA(GetDlgItem(page, IDC_LICENSE_ACCEPT), BM_CLICK, 0, 0);
        shot = waitUntil([&] { return isControlEnabled(frame, IDC_NEXT); }, Patience) &&
               shoot(frame, "vendor-2-license");
    }
    // Every page up to the finish, whichever the package has.
    for (int step = 0; shot && step < 8 && !shownControl(frame, IDC_FINISH_TITLE, nullptr); ++step) {
        if (!shownControl(frame, IDC_PROGRESS_BAR, nullptr))
            pressButton(frame, IDC_NEXT);
        Sleep(1000);
    }
    shot = shot && waitShown(frame, IDC_FINISH_TITLE) && shoot(frame, "vendor-3-finish");
    pressButton(frame, IDC_NEXT);
    waitProcess(process, Patience, nullptr);
    CloseHandle(process);
    return shot;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 6 && std::string(argv[1]) == "--vendor") {
        exchange = argv[3];
        return walkVendorInstall(argv[2], (std::string(argv[4]) + " " + argv[5] + " -- Setup").c_str()) ? 0 : 1;
    }
    if (argc != 5) {
        fprintf(stderr, "usage: wizard_screens SETUP.exe EXCHANGE-FOLDER PRODUCT-NAME VERSION\n");
        return 2;
    }
    exchange = argv[2];
    std::string product = std::string(argv[3]) + " " + argv[4];
    // The Programs folder gets a few groups for the list to show.
    char programs[MAX_PATH];
    if (SHGetSpecialFolderPathA(nullptr, programs, CSIDL_COMMON_PROGRAMS, FALSE))
        for (const char* group : {"Accessories", "Games", "Startup"})
            CreateDirectoryA((std::string(programs) + "\\" + group).c_str(), nullptr);
    if (!walkInstall(argv[1], (product + " -- Setup").c_str()))
        return 1;
    std::string uninstallString;
    std::string entry = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + std::string(argv[3]);
    if (!readRegistryString(HKEY_LOCAL_MACHINE, entry.c_str(), "UninstallString", uninstallString))
        return fail("no installed-programs entry"), 1;
    return walkUninstall(uninstallString, (product + " Uninstall").c_str()) ? 0 : 1;
}
