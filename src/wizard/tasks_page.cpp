// Tasks page: which shortcut sets to create, and the server address.
#include "app/setup_state.h"
#include "format/package_format.h"
#include "resources/resource.h"
#include "wizard/page_text.h"
#include "wizard/tasks_page.h"

namespace {
HWND tasksPage;
constexpr int ServerAddressWidth = sizeof setup.serverAddress;
}  // namespace

constexpr TaskRow taskRows[ShortcutSectionCount - 1] = {
    {IDC_TASK_STARTMENU, IDS_TASK_STARTMENU, IDS_SUMMARY_STARTMENU, &SetupData::createStartMenuLinks},
    {IDC_TASK_DESKTOP, IDS_TASK_DESKTOP, IDS_SUMMARY_DESKTOP, &SetupData::createDesktopLinks},
    {IDC_TASK_QUICKLAUNCH, IDS_TASK_QUICKLAUNCH, IDS_SUMMARY_QUICKLAUNCH, &SetupData::createQuickLaunchLinks},
};

constexpr bool tasksFollowSets()
{
    if (!isGroupSection(shortcutSections[0]))
        return false;
    for (int i = 0; i < ShortcutSectionCount - 1; ++i)
        if (taskRows[i].create != shortcutSections[i + 1].create)
            return false;
    return true;
}
static_assert(tasksFollowSets(), "a task for every shortcut set after the program group's, in their order");

bool readServerAddress()
{
    char address[ServerAddressWidth] = "";
    if (tasksPage)
        GetDlgItemTextA(tasksPage, IDC_SERVER_ADDRESS, address, sizeof address);
    if (!address[0])
        return false;
    copyField(setup.serverAddress, address);
    return true;
}

INT_PTR CALLBACK tasksPageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        tasksPage = page;
        setItemProductText(page, IDC_TASKS_TEXT, IDS_TASKS_TEXT);
        setItemText(page, IDC_TASKS_GROUPBOX, IDS_TASKS_GROUPBOX);
        // A set the package does not have can never be asked for.
        for (const TaskRow& row : taskRows) {
            setItemText(page, row.control, row.label);
            if (setup.*row.create)
                CheckDlgButton(page, row.control, BST_CHECKED);
            else
                EnableWindow(GetDlgItem(page, row.control), FALSE);
        }
        SendDlgItemMessageA(page, IDC_SERVER_ADDRESS, EM_LIMITTEXT, ServerAddressWidth, 0);
        if (setup.serverAddressOption) {
            setItemText(page, IDC_SERVER_LABEL, IDS_SERVER_LABEL);
        } else {
            ShowWindow(GetDlgItem(page, IDC_SERVER_LABEL), SW_HIDE);
            ShowWindow(GetDlgItem(page, IDC_SERVER_IPCTRL), SW_HIDE);
            ShowWindow(GetDlgItem(page, IDC_SERVER_ADDRESS), SW_HIDE);
        }
        return TRUE;
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            for (const TaskRow& row : taskRows)
                if (LOWORD(wParam) == row.control)
                    setup.*row.create = IsDlgButtonChecked(page, row.control) == BST_CHECKED;
        }
        return TRUE;
    default:
        return FALSE;
    }
}
