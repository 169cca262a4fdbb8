#include "install/shortcuts.h"
#include <shlobj.h>
#include <cstdio>
#include <cstring>
#include <iterator>
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "format/package_format.h"
#include "format/paths.h"
#include "install/install_report.h"

namespace {

// Where each shortcut set's links go, in the order of shortcutSections.
struct SetFolder {
    int ntFolder;       // CSIDL on the NT family, -1: the program group's folder below programsFolder
    int otherFolder;    // CSIDL on the Windows 95 family
    const char* below;  // path between the folder and the link's name
};

// Every link is "%s%s\%s.lnk": the set's folder, what lies below it, the name.
const SetFolder setFolders[] = {
    {-1, -1, ""},
    {CSIDL_COMMON_STARTMENU, CSIDL_STARTMENU, ""},
    {CSIDL_COMMON_DESKTOPDIRECTORY, CSIDL_COMMON_DESKTOPDIRECTORY, ""},
    {CSIDL_APPDATA, CSIDL_APPDATA, "\\Microsoft\\Internet Explorer\\Quick Launch"},
};
static_assert(std::size(setFolders) == ShortcutSectionCount, "a folder for every shortcut set");

void createShortcutSet(const ShortcutSection& set, const SetFolder& place)
{
    LinkList& links = setup.*set.links;
    links.count = 0;
    if (!(setup.*set.create))
        return;
    bool group = isGroupSection(set);
    char folder[PathWidth];
    if (group) {
        // The group's folder below the Programs folder (which ends with its
        // backslash); without a group name, the Programs folder itself. One
        // beyond a path's length is a folder that cannot be found.
        if (!joinPath(folder, setup.programsFolder, setup.programGroup, NameWidth))
            return;
        stripTrailingBackslash(folder);
    } else if (!getSpecialFolderPath(folder, setup.ntFamily ? place.ntFolder : place.otherFolder)) {
        return;
    }
    for (ShortcutNode* node = (setup.*set.list).head; node; node = node->next) {
        char linkPath[PathWidth];
        char target[PathWidth];
        int linkLength = snprintf(linkPath, sizeof linkPath, "%s%s\\%s%s", folder, place.below, node->shortcut.name,
                                  LinkExtension);
        // A link or target that would not fit a path is a failed shortcut, not a cut one.
        bool made = linkLength < PathWidth && joinPath(target, setup.installDir, node->shortcut.target);
        if (made && group)
            made = createDirectoryChain(linkPath, static_cast<int>(strlen(setup.programsFolder)), nullptr, nullptr) != 0;
        if (made)
            made = createShortcut(target, linkPath);
        if (!made) {
            report(ShortcutFailed, linkPath);
            continue;
        }
        LinkNode* recorded = appendNode(links.nodes);
        if (recorded) {
            copyField(recorded->path, linkPath);
            ++links.count;
        }
        report(ShortcutCreated, linkPath);
    }
    if (group)
        copyField(setup.programsFolder, folder);
}

}  // namespace

void createShortcuts()
{
    // COM is initialized per thread, and the install runs on either the worker or the main thread,
    // so it is done here.
    CoInitialize(nullptr);
    for (int i = 0; i < ShortcutSectionCount; ++i)
        createShortcutSet(shortcutSections[i], setFolders[i]);
    CoUninitialize();
}

// COM must be initialized on the calling thread. The link starts in the installation folder, even
// when its target lies in a subfolder.
bool createShortcut(const char* target, const char* linkPath)
{
    IShellLinkA* link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                reinterpret_cast<void**>(&link))))
        return false;
    link->SetPath(target);
    char workingFolder[PathWidth];
    copyField(workingFolder, setup.installDir);
    stripTrailingBackslash(workingFolder);
    link->SetWorkingDirectory(workingFolder);

    IPersistFile* file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file)))) {
        link->Release();
        return false;
    }
    // Save takes a wide path; the conversion returns 0 when the path does not fit, and nothing is
    // saved then.
    WCHAR widePath[MAX_PATH];
    bool saved = MultiByteToWideChar(CP_ACP, 0, linkPath, -1, widePath, MAX_PATH) != 0 &&
                 SUCCEEDED(file->Save(widePath, TRUE));
    // Both references go before the result is tested, so a failed save leaks neither.
    file->Release();
    link->Release();
    if (!saved)
        return false;

    // The folder that received the link.
    char linkFolder[PathWidth];
    copyField(linkFolder, linkPath);
    cutToParentFolder(linkFolder);
    // Tells the shell that the folder's contents changed, so that open views show the link.
    SHChangeNotify(SHCNE_UPDATEDIR | SHCNE_INTERRUPT, SHCNF_PATHA | SHCNF_FLUSH, linkFolder, nullptr);
    return true;
}
