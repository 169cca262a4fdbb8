#include "app/shell_helpers.h"
#include <shlobj.h>
#include <cstdint>
#include <cstring>
#include "app/registry_names.h"
#include "app/setup_state.h"
#include "format/paths.h"

bool getSpecialFolderPath(char* out, int csidl)
{
    LPITEMIDLIST items = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, csidl, &items) != S_OK)
        return false;
    BOOL found = SHGetPathFromIDListA(items, out);
    CoTaskMemFree(items);
    return found != FALSE;
}

bool readRegistryText(HKEY key, const char* name, char* out, DWORD capacity)
{
    DWORD size = capacity;
    if (RegQueryValueExA(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(out), &size) != ERROR_SUCCESS)
        return false;
    if (size > capacity)
        return false;
    if (size == 0 || out[size - 1] != '\0') {
        if (size >= capacity)
            return false;
        out[size] = '\0';
    }
    return true;
}

bool systemFolderPath(char* out, int csidl, const char* versionValue, const char* subfolder)
{
    if (setup.ntFamily)
        return getSpecialFolderPath(out, csidl);
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CurrentVersionKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    char folder[PathWidth];
    bool read = readRegistryText(key, versionValue, folder, sizeof folder);
    RegCloseKey(key);
    if (!read)
        return false;
    if (!subfolder) {
        memcpy(out, folder, sizeof folder);
        return true;
    }
    return joinPath(out, PathWidth, folder, subfolder);
}

int createDirectoryChain(const char* path, int start, char* folderOut, char* restOut)
{
    int length = static_cast<int>(strlen(path));
    if (start > length)
        return 0;
    int result = 2;
    char folder[MAX_PATH] = "";
    int last = start;
    for (const char* slash = path + start; *slash; slash = nextChar(slash)) {
        if (*slash != '\\')
            continue;
        int folderLength = static_cast<int>(slash - path) + 1;
        if (folderLength >= MAX_PATH) {
            // A level that does not fit a path cannot be created.
            result = 0;
            break;
        }
        memcpy(folder, path, folderLength);
        folder[folderLength] = '\0';
        if (CreateDirectoryA(folder, nullptr))
            result = 1;
        else
            result = GetLastError() == ERROR_ALREADY_EXISTS ? 2 : 0;
        last = folderLength;
    }
    if (folderOut)
        lstrcpynA(folderOut, folder, MAX_PATH);
    if (restOut)
        lstrcpynA(restOut, path + last, MAX_PATH);
    return result;
}

bool fileExists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

int64_t freeBytes(const char* root)
{
    using FreeSpaceEx = BOOL(WINAPI*)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);
    // Looked up on every call: systems before the extended call lack it.
    FreeSpaceEx freeSpaceEx = reinterpret_cast<FreeSpaceEx>(
        reinterpret_cast<void (*)()>(GetProcAddress(GetModuleHandleA("KERNEL32.DLL"), "GetDiskFreeSpaceExA")));
    if (freeSpaceEx) {
        ULARGE_INTEGER available, total, totalFree;
        if (!freeSpaceEx(root, &available, &total, &totalFree))
            return -1;
        return static_cast<int64_t>(totalFree.QuadPart);
    }
    DWORD sectorsPerCluster, bytesPerSector, freeClusters, clusters;
    if (!GetDiskFreeSpaceA(root, &sectorsPerCluster, &bytesPerSector, &freeClusters, &clusters))
        return -1;
    return static_cast<uint32_t>(sectorsPerCluster * bytesPerSector * freeClusters);
}

bool isFileInUse(const char* path)
{
    HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return true;
    CloseHandle(file);
    return false;
}

int listSubfolders(const char* folder)
{
    char previous[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, previous);
    if (!SetCurrentDirectoryA(folder))
        return -1;
    int count = 0;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA("*.*", &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            // Only plain folders: hidden, system or read-only ones are not groups to offer.
            if (entry.dwFileAttributes != FILE_ATTRIBUTE_DIRECTORY || entry.cFileName[0] == '.')
                continue;
            // A name that does not fit a group name is left out rather than cut,
            // so the list never offers a group that does not exist.
            if (strlen(entry.cFileName) >= sizeof(GroupEntry::name))
                continue;
            GroupEntry* group = appendNode(setup.existingGroups);
            if (!group)
                break;
            copyField(group->name, entry.cFileName);
            ++count;
        } while (FindNextFileA(find, &entry));
        FindClose(find);
    }
    SetCurrentDirectoryA(previous);
    return count;
}
