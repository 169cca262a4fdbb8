// The start-up side of the uninstall: what is under the installation folder.
#include <windows.h>
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "uninstall/folder_walk.h"
#include "uninstall/uninstall_worker.h"

namespace {

bool scanEntry(const char* path, bool isFolder, void* context)
{
    int& count = *static_cast<int*>(context);
    if (isFolder) {
        int inside = scanInstallFolder(path);
        if (inside == -1) {
            count = -1;
            return false;
        }
        count += inside;
        return true;
    }
    // Reset attributes first: a read-only file would otherwise count as in use.
    SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
    if (isFileInUse(path)) {
        count = -1;
        return false;
    }
    ++count;
    return true;
}

}  // namespace

int scanInstallFolder(const char* folder)
{
    int count = 0;
    walkFolder(folder, scanEntry, &count);
    return count;
}

int countPresentFiles(const char* folder)
{
    int count = 0;
    for (const FileNameNode* node = setup.installedFiles.head; node; node = node->next) {
        char path[PathWidth];
        if (joinPath(path, folder, node->name, sizeof node->name) &&
            GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES)
            ++count;
    }
    return count;
}
