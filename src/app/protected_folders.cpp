// Folders whose whole tree is not the product's to delete.
#include <windows.h>
#include <shlobj.h>
#include <cstring>
#include "app/protected_folders.h"
#include "app/shell_helpers.h"
#include "format/paths.h"
#include "format/setup_data.h"

namespace {

const int shellFolders[] = {
    CSIDL_WINDOWS,
    CSIDL_SYSTEM,
    CSIDL_SYSTEMX86,
    CSIDL_PROGRAM_FILES,
    CSIDL_PROGRAM_FILESX86,
    CSIDL_PROGRAM_FILES_COMMON,
    CSIDL_PROGRAM_FILES_COMMONX86,
    CSIDL_COMMON_APPDATA,
    CSIDL_APPDATA,
    CSIDL_LOCAL_APPDATA,
    CSIDL_PROFILE,
    CSIDL_DESKTOPDIRECTORY,
    CSIDL_COMMON_DESKTOPDIRECTORY,
    CSIDL_PERSONAL,
    CSIDL_COMMON_DOCUMENTS,
    CSIDL_PROGRAMS,
    CSIDL_COMMON_PROGRAMS,
    CSIDL_STARTMENU,
    CSIDL_COMMON_STARTMENU,
};

// A 32-bit program on 64-bit Windows sees the x86 folders through the CSIDL
// values; the native ones are only named by these variables.
const char* const folderVariables[] = {"ProgramW6432", "CommonProgramW6432"};

// Full, long, lower-case form without a trailing backslash, so that "C:\Tools\..",
// "c:/progra~1" and "C:\Program Files\" all compare as the folder they name.
bool normalize(const char* folder, char (&out)[PathWidth])
{
    char full[PathWidth];
    DWORD length = GetFullPathNameA(folder, PathWidth, full, nullptr);
    if (length == 0 || length >= PathWidth)
        return false;
    length = GetLongPathNameA(full, out, PathWidth);
    if (length == 0 || length >= PathWidth)
        memcpy(out, full, sizeof full);
    while (stripTrailingBackslash(out)) {
    }
    CharLowerBuffA(out, static_cast<DWORD>(strlen(out)));
    return true;
}

// True when folder is the shell folder or holds it somewhere in its tree.
bool coversFolder(const char* folder, const char* shellFolder)
{
    char normalized[PathWidth];
    if (!normalize(shellFolder, normalized))
        return false;
    size_t length = strlen(folder);
    return strncmp(normalized, folder, length) == 0 && (normalized[length] == '\0' || normalized[length] == '\\');
}

}  // namespace

bool isProtectedFolder(const char* folder)
{
    // "C:" names the drive's current folder to the path functions, but the
    // installation folder's root to an uninstall: test the bare root first.
    // A drive ("c:") or a share ("\\server\share") root holds everything on it.
    char bare[PathWidth];
    lstrcpynA(bare, folder, PathWidth);
    while (stripTrailingBackslash(bare)) {
    }
    if (rootLength(bare) == strlen(bare))
        return true;
    char normalized[PathWidth];
    if (!normalize(folder, normalized) || rootLength(normalized) == strlen(normalized))
        return true;
    for (int csidl : shellFolders) {
        char path[PathWidth];
        if (getSpecialFolderPath(path, csidl) && coversFolder(normalized, path))
            return true;
    }
    for (const char* name : folderVariables) {
        char path[PathWidth];
        DWORD length = GetEnvironmentVariableA(name, path, PathWidth);
        if (length > 0 && length < PathWidth && coversFolder(normalized, path))
            return true;
    }
    return false;
}
