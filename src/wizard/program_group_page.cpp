// Program group page: the group name, with the list of existing groups following the typing.
#include "app/setup_state.h"
#include "report/status_report.h"
#include "resources/resource.h"
#include "wizard/page_text.h"
#include "wizard/program_group_page.h"

namespace {

// Clear for the one field update the page causes itself (at creation and
// after a pick from the list), so that a pick is not searched again.
bool followTyping;

void onNameUpdate(HWND page)
{
    GetDlgItemTextA(page, IDC_GROUP_NAME, setup.programGroup, NameWidth);
    if (followTyping) {
        HWND list = GetDlgItem(page, IDC_GROUP_LIST);
        LRESULT found = SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1),
                                     reinterpret_cast<LPARAM>(setup.programGroup));
        if (found != LB_ERR) {
            SendMessageA(list, LB_SETCURSEL, found, 0);
            SendMessageA(list, LB_SETTOPINDEX, found, 0);
        } else {
            SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
            SendMessageA(list, LB_SETTOPINDEX, 0, 0);
        }
    }
    followTyping = true;
}

void onPick(HWND page)
{
    HWND list = GetDlgItem(page, IDC_GROUP_LIST);
    LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR)
        return;
    LRESULT length = SendMessageA(list, LB_GETTEXTLEN, selected, 0);
    if (length == LB_ERR || length >= NameWidth)
        return;
    char name[NameWidth];
    SendMessageA(list, LB_GETTEXT, selected, reinterpret_cast<LPARAM>(name));
    copyField(setup.programGroup, name);
    followTyping = false;
    SetDlgItemTextA(page, IDC_GROUP_NAME, setup.programGroup);
}

}  // namespace

INT_PTR CALLBACK programGroupPageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG: {
        followTyping = false;
        setItemText(page, IDC_GROUP_TEXT, IDS_GROUP_TEXT);
        SendDlgItemMessageA(page, IDC_GROUP_NAME, EM_LIMITTEXT, NameWidth, 0);
        SetDlgItemTextA(page, IDC_GROUP_NAME, setup.programGroup);
        HWND list = GetDlgItem(page, IDC_GROUP_LIST);
        for (const GroupEntry* group = setup.existingGroups.head; group; group = group->next) {
            LRESULT added = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(group->name));
            if (added == LB_ERR || added == LB_ERRSPACE)
                break;
        }
        setItemText(page, IDC_GROUP_NOCREATE, IDS_GROUP_NOCREATE);
        return TRUE;
    }
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_GROUP_NAME && HIWORD(wParam) == EN_UPDATE)
            onNameUpdate(page);
        else if (LOWORD(wParam) == IDC_GROUP_NAME && HIWORD(wParam) == EN_MAXTEXT)
            showMessage(page, Status::GroupNameTooLong);
        else if (LOWORD(wParam) == IDC_GROUP_LIST &&
                 (HIWORD(wParam) == LBN_SELCHANGE || HIWORD(wParam) == LBN_DBLCLK))
            onPick(page);
        return TRUE;
    default:
        return FALSE;
    }
}
