#include "app/entry.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "app/library_search.h"
#include "app/own_image.h"
#include "app/screen_scale.h"
#include "app/setup_state.h"
#include "format/paths.h"
#include "resources/resource.h"

namespace {

// The launcher hands on its held copy as argument 2, and the record is read
// through it (readUninstallRecord). Anything else there, a stray word or a
// handle of another file, is ignored: the record then comes from the folder's
// uninstaller, as when the folder alone is given.
void takeHandedCopy(const char* handleText)
{
    char ownPath[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
    if (length != 0 && length < MAX_PATH)
        takeHandedImage(handleText, ownPath);
}

}  // namespace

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
    if (argc >= 3)
        takeHandedCopy(argv[2]);
    return true;
}

namespace {

// Starts commandLine with the copy's handle as the one handle it inherits;
// copyThread (null: not wanted) receives its main thread. Systems without
// handle lists (before Vista) pass every inheritable handle.
bool startWithCopyHandle(char* commandLine, const char* workingFolder, HANDLE copy, HANDLE* copyThread)
{
    using Initialize = BOOL(WINAPI*)(LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD, PSIZE_T);
    using Update = BOOL(WINAPI*)(LPPROC_THREAD_ATTRIBUTE_LIST, DWORD, DWORD_PTR, PVOID, SIZE_T, PVOID, PSIZE_T);
    using Delete = void(WINAPI*)(LPPROC_THREAD_ATTRIBUTE_LIST);
    auto initialize =
        reinterpret_cast<Initialize>(reinterpret_cast<void (*)()>(kernelProc("InitializeProcThreadAttributeList")));
    auto update = reinterpret_cast<Update>(reinterpret_cast<void (*)()>(kernelProc("UpdateProcThreadAttribute")));
    auto release =
        reinterpret_cast<Delete>(reinterpret_cast<void (*)()>(kernelProc("DeleteProcThreadAttributeList")));

    STARTUPINFOEXA startup = {};
    startup.StartupInfo.cb = sizeof startup.StartupInfo;
    DWORD flags = 0;
    // Room for one attribute, whatever the system's list header needs.
    alignas(8) static unsigned char attributes[256];
    SIZE_T size = sizeof attributes;
    if (initialize && update && release) {
        auto list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(attributes);
        if (!initialize(list, 1, 0, &size))
            return false;
        startup.lpAttributeList = list;
        if (!update(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, &copy, sizeof copy, nullptr, nullptr)) {
            release(list);
            return false;
        }
        startup.StartupInfo.cb = sizeof startup;
        flags = EXTENDED_STARTUPINFO_PRESENT;
    }
    PROCESS_INFORMATION process = {};
    bool started = CreateProcessA(nullptr, commandLine, nullptr, nullptr, TRUE, flags, nullptr, workingFolder,
                                  &startup.StartupInfo, &process) != 0;
    if (startup.lpAttributeList)
        release(startup.lpAttributeList);
    if (!started)
        return false;
    if (copyThread)
        *copyThread = process.hThread;
    else
        CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

}  // namespace

bool writeTempCopy(const char* path)
{
    // Nobody else may open the file while it is written. It must be what
    // GetTempFileNameA left there: a plain file under this one name, not a
    // link put in its place since.
    HANDLE copy = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (copy == INVALID_HANDLE_VALUE)
        return false;
    BY_HANDLE_FILE_INFORMATION info;
    bool written = GetFileInformationByHandle(copy, &info) &&
                   !(info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) &&
                   info.nNumberOfLinks == 1 && SetEndOfFile(copy);
    FILE* image = written ? openHeldImage() : nullptr;
    written = image != nullptr;
    static char buffer[64 * 1024];
    while (written) {
        size_t got = fread(buffer, 1, sizeof buffer, image);
        if (got == 0) {
            written = !ferror(image);
            break;
        }
        DWORD put = 0;
        written = WriteFile(copy, buffer, static_cast<DWORD>(got), &put, nullptr) && put == got;
    }
    if (image)
        fclose(image);
    if (!CloseHandle(copy))
        written = false;
    return written;
}

bool startTempCopy(const char* path, const char* folder, const char* workingFolder, const char* switches,
                   HANDLE* copyThread)
{
    // Held from here until the copy ends: the copy reads its record through
    // this handle, and while it is open nobody can write, rename or replace
    // the file. What another process did between the write and this open
    // shows in the bytes. The file goes with the last handle, when the copy
    // has ended (or here, when it does not start), so copies never pile up.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE copy = CreateFileA(path, GENERIC_READ | DELETE, FILE_SHARE_READ, &inherit, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (copy == INVALID_HANDLE_VALUE) {
        DeleteFileA(path);
        return false;
    }
    char commandLine[3 * MAX_PATH + 64];
    int length = snprintf(commandLine, sizeof commandLine, "\"%s\" \"%s\" %llu%s%s", path, folder,
                          static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(copy)), *switches ? " " : "",
                          switches);
    bool started = length > 0 && length < static_cast<int>(sizeof commandLine) && heldImageEquals(copy) &&
                   startWithCopyHandle(commandLine, workingFolder, copy, copyThread);
    CloseHandle(copy);
    return started;
}

bool relaunchFromTemp(const char* switches, HANDLE* copyThread)
{
    char ownPath[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, ownPath, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return false;
    char folder[MAX_PATH];
    lstrcpynA(folder, ownPath, MAX_PATH);
    if (!cutToParentFolder(folder))
        return false;
    // The copy is written from the launcher's own file, held while it is read.
    if (!holdImage(ownPath))
        return false;

    char tempFolder[MAX_PATH];
    char tempFile[MAX_PATH];
    // A longer temporary path leaves the buffer unfilled and reports the size it needs.
    DWORD tempLength = GetTempPathA(MAX_PATH, tempFolder);
    if (tempLength == 0 || tempLength >= MAX_PATH || !GetTempFileNameA(tempFolder, "zz~", 0, tempFile))
        return false;
    if (!writeTempCopy(tempFile)) {
        DeleteFileA(tempFile);
        return false;
    }
    return startTempCopy(tempFile, folder, tempFolder, switches, copyThread);
}

namespace {

HBITMAP splashBitmap = nullptr;

}  // namespace

INT_PTR CALLBACK splashDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        // Drawn at the screen's resolution, as the wizard after it is.
        splashBitmap = loadBitmapAtDpi(IDB_SPLASH, screenDpi(window));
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
