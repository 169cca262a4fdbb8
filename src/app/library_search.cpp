#include "app/library_search.h"
#include <cstring>
#include "format/paths.h"

#ifndef LOAD_LIBRARY_SEARCH_SYSTEM32
#define LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR 0x00000100
#define LOAD_LIBRARY_SEARCH_SYSTEM32 0x00000800
#endif

namespace {

// Whether the system took the restriction; the search flags of LoadLibraryEx
// exist exactly where it did.
bool searchFlagsKnown = false;

}  // namespace

FARPROC kernelProc(const char* name)
{
    // Loaded in every process, so no search takes place.
    HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
    return kernel ? GetProcAddress(kernel, name) : nullptr;
}

void restrictLibrarySearch()
{
    using SetDefaultDirectories = BOOL(WINAPI*)(DWORD);
    using SetDirectory = BOOL(WINAPI*)(LPCSTR);
    auto setDefault = reinterpret_cast<SetDefaultDirectories>(
        reinterpret_cast<void (*)()>(kernelProc("SetDefaultDllDirectories")));
    if (setDefault && setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) {
        searchFlagsKnown = true;
        return;
    }
    auto setDirectory = reinterpret_cast<SetDirectory>(reinterpret_cast<void (*)()>(kernelProc("SetDllDirectoryA")));
    if (setDirectory)
        setDirectory("");
}

HMODULE loadSystemLibrary(const char* fileName)
{
    char path[PathWidth];
    UINT length = GetSystemDirectoryA(path, PathWidth);
    if (length == 0 || length >= PathWidth || !joinPath(path, path, fileName))
        return nullptr;
    return LoadLibraryA(path);
}

HMODULE loadModuleFile(const char* fullPath)
{
    if (searchFlagsKnown)
        return LoadLibraryExA(fullPath, nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    return LoadLibraryExA(fullPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
}
