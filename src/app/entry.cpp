#include "app/entry.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "app/setup_state.h"
#include "resources/resource.h"

bool decideRunMode(int argc, char** argv, unsigned marker, RunMode* mode)
{
    if (argc <= 1) {
        *mode = marker == UninstallerMarker ? UninstallLauncher : InstallWizard;
        return true;
    }
    if (lstrcmpiA(argv[1], "-d") == 0) {
        *mode = UnattendedUpdate;
        setup.unattended = 1;
        setup.hostWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(argc > 3 ? atoi(argv[3]) : 0));
        if (argc != 6)
            return true;
        // A folder that does not fit installDir is refused, never cut into another folder.
        if (strlen(argv[5]) >= sizeof setup.installDir)
            return false;
        copyField(setup.installDir, argv[5]);
        return true;
    }
    *mode = UninstallWizard;
    setup.uninstalling = 1;
    if (strlen(argv[1]) >= sizeof setup.installDir)
        return false;
    copyField(setup.installDir, argv[1]);
    return true;
}

bool relaunchFromTemp()
{
    char ownPath[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    char* lastSlash = strrchr(ownPath, '\\');
    if (!lastSlash)
        return false;
    char folder[MAX_PATH];
    lstrcpynA(folder, ownPath, static_cast<int>(lastSlash - ownPath) + 1);

    char tempFolder[MAX_PATH];
    char tempFile[MAX_PATH];
    // A longer temporary path leaves the buffer unfilled and reports the size it needs.
    DWORD tempLength = GetTempPathA(MAX_PATH, tempFolder);
    if (tempLength == 0 || tempLength >= MAX_PATH || !GetTempFileNameA(tempFolder, "zz~", 0, tempFile))
        return false;
    if (!CopyFileA(ownPath, tempFile, FALSE))
        return false;

    char commandLine[2 * MAX_PATH + 8];
    snprintf(commandLine, sizeof commandLine, "\"%s\" \"%s\"", tempFile, folder);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, 0, nullptr, tempFolder, &startup,
                        &process))
        return false;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

namespace {

HBITMAP splashBitmap = nullptr;

}  // namespace

INT_PTR CALLBACK splashDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        splashBitmap = LoadBitmapA(setup.instance, MAKEINTRESOURCEA(IDB_SPLASH));
        if (!splashBitmap)
            return -1;
        BITMAP info;
        GetObjectA(splashBitmap, sizeof info, &info);
        RECT rect;
        GetWindowRect(window, &rect);
        MoveWindow(window, rect.left, rect.top, info.bmWidth, info.bmHeight, TRUE);
        centerWindow(window);
        return 0;
    }
    case WM_ERASEBKGND: {
        if (!splashBitmap)
            return 0;
        HDC target = reinterpret_cast<HDC>(wParam);
        HDC memory = CreateCompatibleDC(target);
        HGDIOBJ previous = SelectObject(memory, splashBitmap);
        BITMAP info;
        GetObjectA(splashBitmap, sizeof info, &info);
        BitBlt(target, 0, 0, info.bmWidth, info.bmHeight, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
        return 1;
    }
    case WM_DESTROY:
        if (splashBitmap) {
            DeleteObject(splashBitmap);
            splashBitmap = nullptr;
        }
        return 0;
    default:
        return 0;
    }
}

void centerWindow(HWND window)
{
    LONG style = GetWindowLongA(window, GWL_STYLE);
    bool child = (style & WS_CHILD) != 0;
    HWND reference = child ? GetParent(window) : GetWindow(window, GW_OWNER);

    RECT own;
    GetWindowRect(window, &own);
    int width = own.right - own.left;
    int height = own.bottom - own.top;

    RECT area;
    RECT centre;
    if (!child) {
        if (reference && (!IsWindowVisible(reference) || IsIconic(reference)))
            reference = nullptr;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
        if (reference)
            GetWindowRect(reference, &centre);
        else
            centre = area;
    } else {
        HWND parent = GetParent(window);
        GetClientRect(parent, &area);
        GetClientRect(reference, &centre);
        MapWindowPoints(reference, parent, reinterpret_cast<POINT*>(&centre), 2);
    }

    int left = (centre.left + centre.right) / 2 - width / 2;
    int top = (centre.top + centre.bottom) / 2 - height / 2;
    if (left < area.left)
        left = area.left;
    else if (left + width > area.right)
        left = area.right - width;
    if (top < area.top)
        top = area.top;
    else if (top + height > area.bottom)
        top = area.bottom - height;
    SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void closeSplash()
{
    if (setup.splashWindow)
        DestroyWindow(setup.splashWindow);
    setup.splashWindow = nullptr;
}
