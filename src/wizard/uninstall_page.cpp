// Uninstall page: delete only the recorded files, or the whole folder.
#include "app/protected_folders.h"
#include "app/setup_state.h"
#include "app/string_table.h"
#include "resources/resource.h"
#include "wizard/page_text.h"
#include "wizard/uninstall_page.h"

namespace {
char partlyDescription[TextWidth];
char allDescription[TextWidth];
}  // namespace

INT_PTR CALLBACK uninstallPageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        setItemProductText(page, IDC_UNINST_TEXT, IDS_UNINST_TEXT);
        setItemText(page, IDC_UNINST_LABEL, IDS_UNINST_LABEL);
        SetDlgItemTextA(page, IDC_UNINST_FOLDER, setup.installDir);
        setItemText(page, IDC_UNINST_GROUPBOX, IDS_UNINST_GROUPBOX);
        loadText(IDS_UNINST_PARTLY_DESCR, partlyDescription, sizeof partlyDescription);
        loadText(IDS_UNINST_ALL_DESCR, allDescription, sizeof allDescription);
        setItemText(page, IDC_UNINST_PARTLY, IDS_UNINST_PARTLY);
        SetDlgItemTextA(page, IDC_UNINST_DESCR, partlyDescription);
        CheckDlgButton(page, IDC_UNINST_PARTLY, BST_CHECKED);
        setItemText(page, IDC_UNINST_ALL, IDS_UNINST_ALL);
        // A drive root or a shell folder holds more than the product: never
        // offer to delete it whole.
        if (isProtectedFolder(setup.installDir)) {
            setup.deleteAll = 0;
            EnableWindow(GetDlgItem(page, IDC_UNINST_ALL), FALSE);
        }
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_UNINST_PARTLY && HIWORD(wParam) == BN_CLICKED) {
            if (IsDlgButtonChecked(page, IDC_UNINST_PARTLY) == BST_CHECKED)
                setup.deleteAll = 0;
            SetDlgItemTextA(page, IDC_UNINST_DESCR, partlyDescription);
        } else if (LOWORD(wParam) == IDC_UNINST_ALL && HIWORD(wParam) == BN_CLICKED) {
            if (IsDlgButtonChecked(page, IDC_UNINST_ALL) == BST_CHECKED)
                setup.deleteAll = 1;
            SetDlgItemTextA(page, IDC_UNINST_DESCR, allDescription);
        }
        return TRUE;
    default:
        return FALSE;
    }
}
