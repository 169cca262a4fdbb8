// The uninstall worker: removes the recorded files or the whole folder, the
// shortcuts and the registry entries, one logged step at a time.
#include "uninstall/uninstall_worker.h"
#include <commctrl.h>
#include <cstring>
#include "app/protected_folders.h"
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "format/package_format.h"
#include "format/paths.h"
#include "format/uninstall_record.h"
#include "report/frame_messages.h"
#include "report/progress_log.h"
#include "report/status_report.h"
#include "report/status_table.h"
#include "resources/resource.h"
#include "uninstall/folder_walk.h"
#include "uninstall/launcher_handover.h"
#include "uninstall/registry_cleanup.h"

namespace {

// Whether a step of this uninstall failed: it still completes, with the
// exit code of a failure.
bool stepFailed = false;

// One step: a line of the list and of the log file, with its code, and one
// step of the bar. The list is paced by time rather than by a pause after
// every step: it still advances visibly, line by line, without a repaint for
// each of thousands of files.
void tellStep(StatusCode code, const char* path)
{
    addPacedLogLine(findStatusRow(code)->text, path, 1);
    reportStatus(nullptr, code, path);
    stepFailed |= isFailureStatus(code);
}

// A tree delete: whether every entry went, and the one file that goes after
// all the others (none: null).
struct TreeDelete {
    bool emptied;
    const char* keptLast;
};

// The launcher that waits for this uninstall runs from its file, which
// cannot go while it runs: it goes after the launcher's end.
bool deleteFile(const char* path)
{
    if (isLauncherFile(path)) {
        removeLauncherFileLater();
        return true;
    }
    return DeleteFileA(path) != FALSE;
}

bool deleteTreeEntry(const char* path, EntryKind kind, void* context)
{
    TreeDelete* tree = static_cast<TreeDelete*>(context);
    if (tree->keptLast && lstrcmpiA(path, tree->keptLast) == 0)
        return true;
    bool removed = false;
    StatusCode line = Status::FileDeleted;
    switch (kind) {
    case FolderEntry:
        removed = deleteFolderTree(path, nullptr);
        line = Status::FolderRemoved;
        break;
    case FolderLinkEntry:
        // The link itself; what it points to is not the product's.
        removed = RemoveDirectoryA(path) != FALSE;
        line = Status::FolderRemoved;
        break;
    case FileEntry:
        SetFileAttributesA(path, FILE_ATTRIBUTE_NORMAL);
        removed = deleteFile(path);
        break;
    case FileLinkEntry:
        removed = DeleteFileA(path) != FALSE;
        break;
    }
    tellStep(removed ? line : Status::DeleteFailed, path);
    if (!removed)
        tree->emptied = false;
    return true;
}

bool removeEmptyEntry(const char* path, EntryKind kind, void*)
{
    if (kind == FolderEntry)
        removeEmptyFolders(path);
    return true;
}

// The folders that hold path, deepest first, as long as each is empty and
// lies below root, which itself stays; each removed one is logged when asked.
void removeEmptyFoldersAbove(char (&path)[PathWidth], const char* root, bool logged)
{
    size_t rootLength = strlen(root);
    if (_strnicmp(path, root, rootLength) != 0 || path[rootLength] != '\\')
        return;
    while (cutToParentFolder(path) && strlen(path) > rootLength && RemoveDirectoryA(path))
        if (logged)
            tellStep(Status::FolderRemoved, path);
}

// In a folder that is not the product's alone, only the folders that lead to
// recorded files go, deepest first, and never the folder itself.
void removeRecordedFolders(const char* folder)
{
    for (const FileNameNode* node = setup.installedFiles.head; node; node = node->next) {
        char path[PathWidth];
        if (joinRecordedName(path, folder, node->name))
            removeEmptyFoldersAbove(path, folder, false);
    }
}

void removeLinksAndRegistry()
{
    deleteCreatedLinks();
    if (!setup.cleanRegistry)
        return;
    bool failedBefore = stepFailed;
    tellStep(removeRegistryEntries() ? Status::RegistryCleaned : Status::RegistryCleanFailed, nullptr);
    // Keys that were gone already do not make the uninstall a failure.
    if (!productRegistryRemains())
        stepFailed = failedBefore;
}

unsigned progressTotal()
{
    unsigned links = 0;
    for (const ShortcutSection& set : shortcutSections)
        links += (setup.*set.links).count;
    return 12 + links + static_cast<unsigned>(setup.deleteAll ? setup.folderFileCount : setup.fileCount);
}

}  // namespace

// Once the installation folder is gone, the vendor folders an install made on
// the way to it below the program files folder ("Acme" of "Acme\Paint") go
// too, each when nothing else is left in it.
void removeVendorFolders(bool logged)
{
    char programFiles[PathWidth];
    char path[PathWidth];
    if (!programFilesDir(programFiles))
        return;
    stripTrailingBackslash(programFiles);
    copyField(path, setup.installDir);
    stripTrailingBackslash(path);
    removeEmptyFoldersAbove(path, programFiles, logged);
}

bool deleteFolderTree(const char* folder, const char* keptLast)
{
    TreeDelete tree = {true, keptLast};
    walkFolder(folder, deleteTreeEntry, &tree);
    if (keptLast) {
        DWORD attributes = GetFileAttributesA(keptLast);
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            tree.keptLast = nullptr;
            deleteTreeEntry(keptLast, FileEntry, &tree);
        }
    }
    if (!tree.emptied)
        return false;
    return RemoveDirectoryA(folder) || onlyLauncherFileLeft(folder);
}

void deleteInstalledFiles(const char* folder)
{
    // Attributes stay as they are: the start-up scan already reset every file of the tree.
    for (const FileNameNode* node = setup.installedFiles.head; node; node = node->next) {
        char path[PathWidth];
        if (joinRecordedName(path, folder, node->name) && DeleteFileA(path))
            tellStep(Status::FileDeleted, path);
    }
}

bool removeEmptyFolders(const char* folder)
{
    walkFolder(folder, removeEmptyEntry, nullptr);
    return RemoveDirectoryA(folder) != FALSE;
}

void deleteCreatedLinks()
{
    for (const ShortcutSection& set : shortcutSections) {
        const LinkList& links = setup.*set.links;
        if (links.count == 0)
            continue;
        bool group = isGroupSection(set) && isPlainFullPath(setup.programsFolder);
        for (const LinkNode* node = links.nodes.head; node; node = node->next) {
            if (!isRecordedLinkPath(node->path) || !DeleteFileA(node->path))
                continue;
            tellStep(Status::FileDeleted, node->path);
            // A shortcut in a folder of its own inside the group ("Tools\Editor"),
            // or straight in the Programs folder when the group has no name.
            char path[PathWidth];
            copyField(path, node->path);
            if (group)
                removeEmptyFoldersAbove(path, setup.programsFolder, false);
        }
        // A record naming a shell folder itself as the group must not empty the Start menu.
        if (group && !isProtectedFolder(setup.programsFolder))
            removeEmptyFolders(setup.programsFolder);
    }
}

bool runUninstall()
{
    unsigned total = progressTotal();
    SendMessageA(setup.progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, total & 0xFFFF));
    stepFailed = false;

    bool isProtected = isProtectedFolder(setup.installDir);
    if (setup.deleteAll && !isProtected) {
        // In listing order, but the uninstaller after every other entry: an
        // uninstall killed while the product's files go leaves it, and
        // started again it finishes the job. The links and registry entries
        // follow the folder, so from then on nothing could run it again; that
        // stretch is short and deletes nothing the user would miss.
        char uninstaller[PathWidth];
        bool joined = joinPath(uninstaller, setup.installDir, UninstallerFileName);
        bool removed = deleteFolderTree(setup.installDir, joined ? uninstaller : nullptr);
        tellStep(removed ? Status::FolderRemoved : Status::DeleteFailed, setup.installDir);
        if (removed)
            removeVendorFolders(true);
        removeLinksAndRegistry();
    } else {
        deleteInstalledFiles(setup.installDir);
        // The uninstaller outlasts the links and the registry entries, so that
        // an uninstall cut short can still remove them when started again.
        removeLinksAndRegistry();
        char uninstaller[PathWidth];
        // Left by a setup cut short while it wrote the uninstaller.
        if (joinPath(uninstaller, setup.installDir, UninstallerTemporaryName) && fileExists(uninstaller))
            tellStep(DeleteFileA(uninstaller) ? Status::FileDeleted : Status::DeleteFailed, uninstaller);
        if (joinPath(uninstaller, setup.installDir, UninstallerFileName))
            tellStep(deleteFile(uninstaller) ? Status::FileDeleted : Status::DeleteFailed, uninstaller);
        if (isProtected) {
            removeRecordedFolders(setup.installDir);
            // The whole-tree delete was asked for and refused: the folder stays.
            if (setup.deleteAll)
                tellStep(Status::DeleteFailed, setup.installDir);
        } else if (removeEmptyFolders(setup.installDir)) {
            removeVendorFolders(true);
        }
    }

    flushPacedLog();
    addLogLine(IDS_COMPLETED, nullptr);
    SendMessageA(setup.progressBar, PBM_SETPOS, total, 0);
    reportStatus(nullptr, Status::Completed);
    // Completed, but not everything went: the run ends as a failure.
    if (stepFailed)
        reportStatus(nullptr, Status::UninstallFailed);
    return !stepFailed;
}

DWORD WINAPI uninstallThreadMain(LPVOID)
{
    runUninstall();
    // The UI thread stores the texts, repaints the frame and enables Next;
    // then Next moves to the finish page.
    finishWorker(IDS_UNINST_DONE_TITLE, IDS_UNINST_DONE_SUBTITLE, IDC_NEXT);
    return 0;
}
