// Destination page: the installation folder, its checks and the free space.
#include <shlobj.h>
#include <cstdio>
#include <cstring>
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "app/string_table.h"
#include "format/paths.h"
#include "report/status_report.h"
#include "resources/resource.h"
#include "wizard/destination_page.h"
#include "wizard/page_text.h"
#include "wizard/wizard_frame.h"

namespace {

// Paths of this length or more cannot take a file name below them.
constexpr size_t LongestPath = 258;

HWND destinationPage;

void setAvailableLine(const char* text)
{
    if (destinationPage)
        SetDlgItemTextA(destinationPage, IDC_DEST_AVAILABLE, text);
}

bool usableDriveType(UINT type)
{
    return type == DRIVE_REMOVABLE || type == DRIVE_FIXED || type == DRIVE_REMOTE || type == DRIVE_CDROM;
}

// Finds the root of path into root; its length, or 0 when the path has no
// root the system knows.
size_t findRoot(const char* path, size_t length, char (&root)[PathWidth])
{
    if (length <= 3) {
        memcpy(root, path, length + 1);
        return usableDriveType(GetDriveTypeA(root)) ? length : 0;
    }
    for (const char* slash = path; *slash; slash = nextChar(slash)) {
        if (*slash != '\\' || slash < path + 2)
            continue;
        size_t rootLength = static_cast<size_t>(slash - path) + 1;
        memcpy(root, path, rootLength);
        root[rootLength] = '\0';
        UINT type = GetDriveTypeA(root);
        if (usableDriveType(type))
            return rootLength;
        if (type == DRIVE_RAMDISK || rootLength == length)
            return 0;
    }
    return 0;
}

int CALLBACK browseCallback(HWND browser, UINT message, LPARAM lParam, LPARAM)
{
    if (message == BFFM_INITIALIZED) {
        char folder[PathWidth] = "";
        GetDlgItemTextA(destinationPage, IDC_DEST_FOLDER, folder, sizeof folder);
        SendMessageA(browser, BFFM_SETSELECTIONA, TRUE, reinterpret_cast<LPARAM>(folder));
    } else if (message == BFFM_SELCHANGED) {
        char path[MAX_PATH] = "";
        SHGetPathFromIDListA(reinterpret_cast<LPCITEMIDLIST>(lParam), path);
        size_t length = strlen(path);
        if (length == 0 || length >= LongestPath)
            SendMessageA(browser, BFFM_ENABLEOK, 0, 0);
    }
    return 0;
}

void onFolderUpdate(HWND page)
{
    GetDlgItemTextA(page, IDC_DEST_FOLDER, setup.installDir, PathWidth);
    enableFrameButton(IDC_NEXT, validateDestination(setup.installDir));
}

void onBrowse(HWND page)
{
    char folder[PathWidth];
    copyField(folder, setup.installDir);
    if (browseForFolder(page, folder))
        SetDlgItemTextA(page, IDC_DEST_FOLDER, folder);
    else
        SetDlgItemTextA(page, IDC_DEST_FOLDER, setup.installDir);
}

}  // namespace

void formatSize(int64_t bytes, char (&text)[SizeTextWidth])
{
    // Unsigned, so that a negative count reads as the largest unit.
    uint64_t count = static_cast<uint64_t>(bytes);
    if (count >= (1ull << 30))
        snprintf(text, sizeof text, "%.1fGB", static_cast<double>(bytes) / (1ull << 30));
    else if (count >= (1ull << 20))
        snprintf(text, sizeof text, "%.1fMB", static_cast<double>(bytes) / (1ull << 20));
    else if (count >= 1024)
        snprintf(text, sizeof text, "%.1fKB", static_cast<double>(bytes) / 1024);
    else
        snprintf(text, sizeof text, "%.1fKB", 0.0);
}

bool checkFreeSpace(const char* root, char (&freeText)[SizeTextWidth])
{
    int64_t bytes = freeBytes(root);
    if (bytes == -1)
        return false;
    formatSize(bytes, freeText);
    return bytes > static_cast<int64_t>(setup.requiredSpace);
}

bool validateDestination(const char* path)
{
    setAvailableLine("");
    size_t length = strlen(path);
    if (length >= LongestPath) {
        showMessage(destinationPage, Status::InstallPathTooLong);
        return false;
    }
    if (length == 0)
        return false;
    char root[PathWidth];
    size_t rootLength = findRoot(path, length, root);
    if (rootLength == 0)
        return false;
    bool bareRoot = rootLength == length || length <= 3;
    char freeText[SizeTextWidth];
    if (!checkFreeSpace(root, freeText))
        return false;
    char format[TextWidth];
    char line[TextWidth];
    loadText(IDS_DEST_AVAILABLE, format, TextWidth);
    snprintf(line, sizeof line, format, freeText);
    setAvailableLine(line);
    if (bareRoot || path[rootLength] == '\\')
        return false;
    return true;
}

bool browseForFolder(HWND owner, char* buffer)
{
    char title[TextWidth];
    loadProductText(IDS_DEST_BROWSE_TITLE, title, TextWidth);
    BROWSEINFOA browse = {};
    browse.hwndOwner = owner;
    browse.pidlRoot = nullptr;
    browse.pszDisplayName = buffer;
    browse.lpszTitle = title;
    browse.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    browse.lpfn = browseCallback;
    browse.lParam = 0;
    // The new dialog style hosts COM objects on this thread.
    HRESULT com = CoInitialize(nullptr);
    LPITEMIDLIST chosen = SHBrowseForFolderA(&browse);
    bool found = chosen && SHGetPathFromIDListA(chosen, buffer);
    if (chosen)
        CoTaskMemFree(chosen);
    if (SUCCEEDED(com))
        CoUninitialize();
    return found;
}

INT_PTR CALLBACK destinationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        destinationPage = page;
        setItemProductText(page, IDC_DEST_TEXT, IDS_DEST_TEXT);
        setItemText(page, IDC_DEST_GROUPBOX, IDS_DEST_GROUPBOX);
        setItemText(page, IDC_DEST_BROWSE, IDS_DEST_BROWSE);
        SendDlgItemMessageA(page, IDC_DEST_FOLDER, EM_LIMITTEXT, LongestPath, 0);
        SetDlgItemTextA(page, IDC_DEST_FOLDER, setup.installDir);
        char size[SizeTextWidth];
        char format[TextWidth];
        char line[TextWidth];
        formatSize(setup.requiredSpace, size);
        loadText(IDS_DEST_REQUIRED, format, TextWidth);
        snprintf(line, sizeof line, format, size);
        SetDlgItemTextA(page, IDC_DEST_REQUIRED, line);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_DEST_FOLDER && HIWORD(wParam) == EN_UPDATE)
            onFolderUpdate(page);
        else if (LOWORD(wParam) == IDC_DEST_FOLDER && HIWORD(wParam) == EN_MAXTEXT)
            showMessage(page, Status::InstallPathTooLong);
        else if (LOWORD(wParam) == IDC_DEST_BROWSE && HIWORD(wParam) == BN_CLICKED)
            onBrowse(page);
        return TRUE;
    default:
        return FALSE;
    }
}
