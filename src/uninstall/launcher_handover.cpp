/*
 * Keeps one record of the parent process that waits for this one, and clears away its file after
 * it ends. findWaitingLauncher has to run first; until it succeeds, launcherWaits and
 * isLauncherFile give false. While files are deleted, removeLauncherFileLater marks that one file
 * instead. At the end endForLauncher starts a second thread and ends the calling one; the new
 * thread waits, deletes and ends the process. The record has no lock: the calling thread leaves it
 * alone once the second thread runs.
 */
#include "uninstall/launcher_handover.h"
#include <tlhelp32.h>
#include <cstdlib>
#include "app/library_search.h"
#include "app/own_image.h"
#include "app/protected_folders.h"
#include "app/setup_state.h"
#include "format/package_format.h"
#include "format/paths.h"
#include "uninstall/uninstall_worker.h"

namespace {

// Holds two open handles but has no destructor: forgetLauncher closes them. The empty values
// differ because a failed OpenProcess gives null and a failed CreateFileA gives
// INVALID_HANDLE_VALUE.
struct Launcher {
    HANDLE process = nullptr;
    // Attributes only: it takes no part in the file's sharing and keeps its identity.
    HANDLE file = INVALID_HANDLE_VALUE;
    char path[PathWidth] = {};
    bool removeFile = false;
};
Launcher launcher;

// Long enough for the launcher to leave once its wait has ended.
const DWORD LauncherEndPatience = 30000;

HANDLE openAttributes(const char* path)
{
    return CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

// Looks this process up in a snapshot; 0 when the snapshot fails or lacks it. The system may reuse
// the id of a parent that has ended, so findWaitingLauncher also checks which file the process
// runs.
DWORD parentProcessId()
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return 0;
    DWORD own = GetCurrentProcessId();
    DWORD parent = 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == own) {
            parent = entry.th32ParentProcessID;
            break;
        }
    CloseHandle(snapshot);
    return parent;
}

// Whether the process runs the file of handle file.
bool runsFile(HANDLE process, HANDLE file)
{
    using QueryImageName = BOOL(WINAPI*)(HANDLE, DWORD, LPSTR, PDWORD);
    auto queryImageName =
        reinterpret_cast<QueryImageName>(reinterpret_cast<void (*)()>(kernelProc("QueryFullProcessImageNameA")));
    char image[MAX_PATH];
    DWORD length = sizeof image;
    if (!queryImageName || !queryImageName(process, 0, image, &length))
        return false;
    HANDLE imageFile = openAttributes(image);
    if (imageFile == INVALID_HANDLE_VALUE)
        return false;
    // The files are compared, not the path texts, so another spelling of the path still matches.
    bool same = sameFile(imageFile, file);
    CloseHandle(imageFile);
    return same;
}

void forgetLauncher()
{
    if (launcher.process)
        CloseHandle(launcher.process);
    if (launcher.file != INVALID_HANDLE_VALUE)
        CloseHandle(launcher.file);
    launcher = Launcher{};
}

// Deletes the launcher's file through a handle that is shown to be that file,
// so that nothing put at its path since goes instead.
void deleteLauncherFile()
{
    using SetInformation = BOOL(WINAPI*)(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD);
    auto setInformation =
        reinterpret_cast<SetInformation>(reinterpret_cast<void (*)()>(kernelProc("SetFileInformationByHandle")));
    HANDLE file = CreateFileA(launcher.path, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    if (setInformation && sameFile(file, launcher.file)) {
        FILE_BASIC_INFO basic = {};
        // A read-only file cannot be marked for deletion, so its attributes are reset first; the
        // times left at zero stay unchanged.
        basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
        setInformation(file, FileBasicInfo, &basic, sizeof basic);
        FILE_DISPOSITION_INFO disposition = {TRUE};
        setInformation(file, FileDispositionInfo, &disposition, sizeof disposition);
    }
    CloseHandle(file);
}

// Runs on the thread endForLauncher starts. If the launcher has not ended after 30000 ms, nothing
// is deleted, yet the process still ends with code. The vendor folders are tried only once the
// installation folder inside them is gone.
DWORD WINAPI finishAfterLauncher(LPVOID parameter)
{
    int code = static_cast<int>(reinterpret_cast<INT_PTR>(parameter));
    bool ended = WaitForSingleObject(launcher.process, LauncherEndPatience) == WAIT_OBJECT_0;
    if (ended && launcher.removeFile) {
        deleteLauncherFile();
        // The file is gone once no handle names it any more.
        forgetLauncher();
        if (!isProtectedFolder(setup.installDir) && removeEmptyFolders(setup.installDir))
            removeVendorFolders(false);
    }
    exit(code);
}

}  // namespace

bool launcherCanWait()
{
    return kernelProc("QueryFullProcessImageNameA") && kernelProc("SetFileInformationByHandle");
}

bool findWaitingLauncher(const char* folder)
{
    forgetLauncher();
    DWORD parent = imageHeld() ? parentProcessId() : 0;
    if (parent == 0 || !joinPath(launcher.path, folder, UninstallerFileName))
        return false;
    // The launcher holds its file until it ends, sharing it for reading only:
    // while it waits, the path names that file and no other.
    launcher.process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, parent);
    launcher.file = openAttributes(launcher.path);
    // A parent that runs some other file is no launcher; the record is emptied again, so
    // launcherWaits stays false.
    if (!launcher.process || launcher.file == INVALID_HANDLE_VALUE || !runsFile(launcher.process, launcher.file)) {
        forgetLauncher();
        return false;
    }
    return true;
}

bool launcherWaits()
{
    return launcher.process != nullptr;
}

bool isLauncherFile(const char* path)
{
    // The text test, which ignores case, spares opening each file of a walk; the identity test
    // below rejects a different file at the same path.
    if (!launcherWaits() || lstrcmpiA(path, launcher.path) != 0)
        return false;
    HANDLE file = openAttributes(path);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool same = sameFile(file, launcher.file);
    CloseHandle(file);
    return same;
}

void removeLauncherFileLater()
{
    launcher.removeFile = launcherWaits();
}

// Lets deleteFolderTree succeed although RemoveDirectoryA failed on the one file that remains. The
// launcher's file alone gives true; one further entry makes others 1 and gives false, and an empty
// folder gives false too, as launcherFound stays unset.
bool onlyLauncherFileLeft(const char* folder)
{
    if (!launcher.removeFile)
        return false;
    char pattern[PathWidth];
    if (!joinPath(pattern, folder, "*"))
        return false;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    int others = 0;
    bool launcherFound = false;
    do {
        if (lstrcmpA(entry.cFileName, ".") == 0 || lstrcmpA(entry.cFileName, "..") == 0)
            continue;
        char path[PathWidth];
        if (joinPath(path, folder, entry.cFileName) && isLauncherFile(path))
            launcherFound = true;
        else
            ++others;
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return launcherFound && others == 0;
}

void endForLauncher(int code)
{
    if (!launcherWaits())
        return;
    // The code travels inside the pointer parameter; going through INT_PTR keeps its sign, so -1
    // arrives as -1.
    HANDLE finisher = CreateThread(nullptr, 0, finishAfterLauncher,
                                   reinterpret_cast<LPVOID>(static_cast<INT_PTR>(code)), 0, nullptr);
    if (!finisher)
        return;
    // Closing the handle does not stop the thread, which keeps the process alive after ExitThread.
    CloseHandle(finisher);
    // The launcher waits for this thread and leaves with its code.
    ExitThread(static_cast<DWORD>(code));
}
