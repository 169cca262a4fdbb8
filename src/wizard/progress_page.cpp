// Progress page: the controls the workers report to, and the log behind "Show details".
#include "app/setup_state.h"
#include "resources/resource.h"
#include "wizard/page_text.h"
#include "wizard/progress_page.h"
#include "wizard/wizard_frame.h"

// Reports every message as not handled, WM_INITDIALOG included.
INT_PTR CALLBACK progressPageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    if (message == WM_INITDIALOG) {
        setItemText(page, IDC_PROGRESS_DETAILS, IDS_SHOW_DETAILS);
        setup.progressBar = GetDlgItem(page, IDC_PROGRESS_BAR);
        setup.progressStatus = GetDlgItem(page, IDC_PROGRESS_STATUS);
        setup.detailsButton = GetDlgItem(page, IDC_PROGRESS_DETAILS);
        setup.logList = GetDlgItem(page, IDC_PROGRESS_LOG);
        LRESULT height = SendMessageA(setup.logList, LB_GETITEMHEIGHT, 0, 0);
        SendMessageA(setup.logList, LB_SETITEMHEIGHT, 0, MAKELPARAM(height + 2, 0));
    } else if (message == WM_COMMAND && LOWORD(wParam) == IDC_PROGRESS_DETAILS && HIWORD(wParam) == BN_CLICKED) {
        // One way only: the list takes the button's place for the rest of the wizard.
        bool hadFocus = GetFocus() == setup.detailsButton;
        ShowWindow(setup.detailsButton, SW_HIDE);
        ShowWindow(setup.logList, SW_SHOW);
        // Hidden, the button would pass its focus to a control that takes no keys.
        if (hadFocus)
            SetFocus(setup.logList);
    }
    return FALSE;
}
