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

namespace {

// The switches, any case. Alias spellings are the ones deployment tools try first.
enum Switch { NoSwitch, SilentSwitch, PassiveSwitch, LogSwitch, FolderSwitch, HelpSwitch, UnknownSwitch };

struct SwitchName {
    const char* name;  // with "=" for a switch that takes its value after it
    Switch meaning;
};

constexpr SwitchName switchNames[] = {
    {"/S", SilentSwitch},        {"/VERYSILENT", SilentSwitch}, {"/QUIET", SilentSwitch}, {"/Q", SilentSwitch},
    {"/PASSIVE", PassiveSwitch}, {"/SILENT", PassiveSwitch},    {"/LOG=", LogSwitch},     {"/D=", FolderSwitch},
    {"/?", HelpSwitch},          {"/HELP", HelpSwitch},
};

// What argument is; value gets the text behind "=" of a switch that takes one.
Switch switchOf(const char* argument, const char** value)
{
    if (argument[0] != '/')
        return NoSwitch;
    for (const SwitchName& entry : switchNames) {
        size_t length = strlen(entry.name);
        bool takesValue = entry.name[length - 1] == '=';
        if (takesValue ? _strnicmp(argument, entry.name, length) == 0 : lstrcmpiA(argument, entry.name) == 0) {
            *value = argument + length;
            return entry.meaning;
        }
    }
    return UnknownSwitch;
}

// Skips one argument of a raw command line as the system splits them: blanks
// end it outside double quotes; a quote behind an odd run of backslashes is
// a character of its own.
const char* skipArgument(const char* at)
{
    bool quoted = false;
    int backslashes = 0;
    for (; *at; ++at) {
        if (!quoted && (*at == ' ' || *at == '\t'))
            break;
        if (*at == '"' && backslashes % 2 == 0)
            quoted = !quoted;
        backslashes = *at == '\\' ? backslashes + 1 : 0;
    }
    return at;
}

const char* skipBlanks(const char* at)
{
    while (*at == ' ' || *at == '\t')
        ++at;
    return at;
}

// The folder of "/D=", which runs to the end of the raw line, blanks included
// and quotes dropped (no folder name holds one): the switch is argument index
// of the split line. False when it does not fit installDir.
bool takeFolderSwitch(const char* commandLine, int index)
{
    const char* at = commandLine;
    // The program's name: quoted, or up to the first blank.
    if (*at == '"') {
        at = strchr(at + 1, '"');
        at = at ? at + 1 : commandLine + strlen(commandLine);
    }
    at = skipArgument(at);
    for (int i = 1; i < index; ++i)
        at = skipArgument(skipBlanks(at));
    at = skipBlanks(at);
    const char* equals = strchr(at, '=');
    if (!equals)
        return false;
    char folder[MAX_PATH];
    size_t length = 0;
    for (const char* c = equals + 1; *c; ++c) {
        if (*c == '"')
            continue;
        if (length + 1 >= sizeof folder)
            return false;
        folder[length++] = *c;
    }
    while (length > 0 && (folder[length - 1] == ' ' || folder[length - 1] == '\t'))
        --length;
    folder[length] = '\0';
    if (length == 0)
        return false;
    copyField(setup.installDir, folder);
    return true;
}

}  // namespace

CommandLineVerdict decideRunMode(int argc, char** argv, const char* commandLine, unsigned marker, RunMode* mode,
                                 const char** refused)
{
    const char* unused = nullptr;
    if (!refused)
        refused = &unused;
    *refused = nullptr;
    // The host's line: no switch is read from it.
    if (argc > 1 && lstrcmpiA(argv[1], "-d") == 0) {
        *mode = UnattendedUpdate;
        setup.unattended = 1;
        setup.hostWindow = reinterpret_cast<HWND>(static_cast<INT_PTR>(argc > 3 ? atoi(argv[3]) : 0));
        if (argc != 6)
            return CommandLineAccepted;
        // A folder that does not fit installDir is refused, never cut into another folder.
        if (strlen(argv[5]) >= sizeof setup.installDir)
            return CommandLineFolderTooLong;
        copyField(setup.installDir, argv[5]);
        return CommandLineAccepted;
    }

    // The switches come out; what remains keeps its meaning: none, or the
    // uninstall wizard's folder with the launcher's handle after it.
    const char* remaining[2] = {};
    int remainingCount = 0;
    bool help = false;
    const char* folderSwitch = nullptr;
    int folderIndex = 0;
    bool badSwitch = false;
    for (int i = 1; i < argc && !folderSwitch; ++i) {
        const char* value = nullptr;
        switch (switchOf(argv[i], &value)) {
        case NoSwitch:
            if (remainingCount < 2)
                remaining[remainingCount] = argv[i];
            ++remainingCount;
            break;
        case SilentSwitch:
            setup.silent = true;
            break;
        case PassiveSwitch:
            setup.passive = true;
            break;
        case LogSwitch:
            if (*value == '\0' || strlen(value) >= sizeof setup.logPath) {
                badSwitch = true;
                *refused = *refused ? *refused : argv[i];
                break;
            }
            copyField(setup.logPath, value);
            break;
        case FolderSwitch:
            folderSwitch = argv[i];
            folderIndex = i;
            break;
        case HelpSwitch:
            help = true;
            break;
        case UnknownSwitch:
            badSwitch = true;
            *refused = *refused ? *refused : argv[i];
            break;
        }
    }
    // Silent says more than passive.
    if (setup.silent)
        setup.passive = false;

    if (remainingCount == 0) {
        *mode = marker == UninstallerMarker ? UninstallLauncher : InstallWizard;
    } else {
        *mode = UninstallWizard;
        setup.uninstalling = 1;
    }
    if (badSwitch)
        return CommandLineBadSwitch;
    if (help)
        return CommandLineUsage;
    if (*mode == UninstallWizard) {
        if (strlen(remaining[0]) >= sizeof setup.installDir)
            return CommandLineFolderTooLong;
        copyField(setup.installDir, remaining[0]);
        if (remainingCount >= 2)
            takeHandedCopy(remaining[1]);
        return CommandLineAccepted;
    }
    // Only the install takes a folder; the uninstaller's comes from where it lies.
    if (folderSwitch && *mode == InstallWizard && !takeFolderSwitch(commandLine, folderIndex)) {
        *refused = folderSwitch;
        return CommandLineBadSwitch;
    }
    return CommandLineAccepted;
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
