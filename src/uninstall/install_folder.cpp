// The start-up side of the uninstall: what is under the installation folder.
#include <windows.h>
#include "app/protected_folders.h"
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "uninstall/folder_walk.h"
#include "uninstall/install_folder.h"
#include "uninstall/launcher_handover.h"

namespace {

// Reset attributes first: a read-only file would otherwise count as in use.
// The waiting launcher's own file is in use until the launcher ends, and goes then.
bool fileFree(const char* path)
{
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    return !isFileInUse(path) || isLauncherFile(path);
}

int scanTree(const char* folder);

bool scanEntry(const char* path, EntryKind kind, void* context)
{
    int& count = *static_cast<int*>(context);
    int found = 1;
    if (kind == FolderEntry)
        found = scanTree(path);
    else if (kind == FileEntry && !fileFree(path))
        found = -1;
    // A link is one entry; its target's attributes are not the product's to reset.
    if (found == -1) {
        count = -1;
        return false;
    }
    count += found;
    return true;
}

int scanTree(const char* folder)
{
    int count = 0;
    walkFolder(folder, scanEntry, &count);
    return count;
}

// The recorded files only: a drive root or a shell folder is not the
// product's, and its other files are neither touched nor waited for.
int scanRecordedFiles(const char* folder)
{
    int count = 0;
    for (const FileNameNode* node = setup.installedFiles.head; node; node = node->next) {
        char path[PathWidth];
        if (!joinRecordedName(path, folder, node->name))
            continue;
        DWORD attributes = GetFileAttributesA(path);
        if (attributes == INVALID_FILE_ATTRIBUTES ||
            (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            continue;
        if (!fileFree(path))
            return -1;
        ++count;
    }
    return count;
}

}  // namespace

int scanInstallFolder(const char* folder)
{
    return isProtectedFolder(folder) ? scanRecordedFiles(folder) : scanTree(folder);
}

int countPresentFiles(const char* folder)
{
    int count = 0;
    for (const FileNameNode* node = setup.installedFiles.head; node; node = node->next) {
        char path[PathWidth];
        if (joinRecordedName(path, folder, node->name) &&
            GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
            ++count;
    }
    return count;
}
