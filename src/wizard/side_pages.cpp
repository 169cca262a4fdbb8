// Welcome and finish pages: the header texts drawn big on white beside bitmap 170.
#include "app/screen_scale.h"
#include "app/setup_state.h"
#include "resources/resource.h"
#include "wizard/page_text.h"
#include "wizard/side_pages.h"
#include "wizard/wizard_frame.h"

namespace {

// The side image down the page's whole height, its proportions kept: at 96
// DPI as it is stored. A sunken border round it runs past the page's bottom.
void fitSideImage(HWND page, int control)
{
    RECT area;
    GetClientRect(page, &area);
    showBitmap(page, control, loadBitmapToHeight(IDB_SIDE, area.bottom));
}

// Both pages report every message as handled; only the colour request of
// their statics answers with a brush, so that the side image sits on white.
INT_PTR sidePage(HWND page, UINT message, LPARAM lParam, int imageControl, int titleControl, int bodyControl)
{
    switch (message) {
    case WM_INITDIALOG:
        makeOwnerDrawn(page, titleControl);
        makeOwnerDrawn(page, bodyControl);
        fitSideImage(page, imageControl);
        break;
    case WM_DPICHANGED_AFTERPARENT:
        fitSideImage(page, imageControl);
        break;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(page, &paint);
        RECT area;
        GetClientRect(page, &area);
        FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        EndPaint(page, &paint);
        break;
    }
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (static_cast<int>(item->CtlID) == titleControl)
            drawWrappedText(item, setup.headerTitle, wizard.bigTitleFont);
        else if (static_cast<int>(item->CtlID) == bodyControl)
            drawWrappedText(item, setup.headerSubtitle, nullptr);
        break;
    }
    case WM_CTLCOLORSTATIC:
        return reinterpret_cast<INT_PTR>(GetStockObject(WHITE_BRUSH));
    default:
        break;
    }
    return TRUE;
}

}  // namespace

INT_PTR CALLBACK welcomePageProc(HWND page, UINT message, WPARAM, LPARAM lParam)
{
    return sidePage(page, message, lParam, IDC_WELCOME_IMAGE, IDC_WELCOME_TITLE, IDC_WELCOME_TEXT);
}

INT_PTR CALLBACK finishPageProc(HWND page, UINT message, WPARAM, LPARAM lParam)
{
    return sidePage(page, message, lParam, IDC_FINISH_IMAGE, IDC_FINISH_TITLE, IDC_FINISH_TEXT);
}

// The maintenance page has no behaviour: it sets no text and reads no choice.
INT_PTR CALLBACK maintenancePageProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}
