#include "uninstall/folder_walk.h"
#include <windows.h>
#include <cstring>
#include "format/package_format.h"
#include "format/paths.h"

bool joinRecordedName(char (&path)[PathWidth], const char* folder, const char* name)
{
    return isSafeRelativePath(name, RelativeNameWidth) && joinPath(path, folder, name, RelativeNameWidth);
}

bool walkFolder(const char* folder, EntryVisitor visit, void* context)
{
    char pattern[PathWidth];
    if (!joinPath(pattern, folder, "*.*"))
        return false;
    WIN32_FIND_DATAA entry;
    HANDLE find = FindFirstFileA(pattern, &entry);
    if (find == INVALID_HANDLE_VALUE)
        return false;
    do {
        if (entry.cFileName[0] == '.')
            continue;
        // An entry whose path does not fit is left alone: a cut path would name another file.
        char path[PathWidth];
        if (!joinPath(path, folder, entry.cFileName))
            continue;
        bool folder = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        EntryKind kind = folder ? FolderEntry : FileEntry;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)
            kind = folder ? FolderLinkEntry : FileLinkEntry;
        if (!visit(path, kind, context))
            break;
    } while (FindNextFileA(find, &entry));
    FindClose(find);
    return true;
}
