#include "app/setup_state.h"
#include "resources/resource.h"
#include "wizard/license_page.h"
#include "wizard/page_text.h"
#include "wizard/wizard_frame.h"

namespace {
HWND licensePage;
}  // namespace

bool licenseAccepted()
{
    return licensePage && IsDlgButtonChecked(licensePage, IDC_LICENSE_ACCEPT) == BST_CHECKED;
}

INT_PTR CALLBACK licensePageProc(HWND page, UINT message, WPARAM wParam, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        licensePage = page;
        setItemText(page, IDC_LICENSE_HEADING, IDS_LICENSE_HEADING);
        setItemText(page, IDC_LICENSE_ACCEPT, IDS_LICENSE_ACCEPT);
        setItemText(page, IDC_LICENSE_REFUSE, IDS_LICENSE_REFUSE);
        SetDlgItemTextA(page, IDC_LICENSE_TEXT, setup.licenseText);
        passReturnAndEscape(page, IDC_LICENSE_TEXT);
        CheckRadioButton(page, IDC_LICENSE_ACCEPT, IDC_LICENSE_REFUSE, IDC_LICENSE_REFUSE);
        return TRUE;
    case WM_COMMAND:
        if ((LOWORD(wParam) == IDC_LICENSE_ACCEPT || LOWORD(wParam) == IDC_LICENSE_REFUSE) &&
            HIWORD(wParam) == BN_CLICKED)
            enableFrameButton(IDC_NEXT, licenseAccepted());
        return TRUE;
    default:
        return FALSE;
    }
}
