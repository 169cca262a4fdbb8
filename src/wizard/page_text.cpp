#include <cstring>
#include "app/string_table.h"
#include "format/setup_data.h"
#include "wizard/page_text.h"

void setItemText(HWND dialog, int control, UINT stringId)
{
    char text[TextWidth];
    loadText(stringId, text, sizeof text);
    SetDlgItemTextA(dialog, control, text);
}

void setItemProductText(HWND dialog, int control, UINT stringId)
{
    char text[TextWidth];
    loadProductText(stringId, text, sizeof text);
    SetDlgItemTextA(dialog, control, text);
}

void makeOwnerDrawn(HWND dialog, int control)
{
    HWND item = GetDlgItem(dialog, control);
    SetWindowLongA(item, GWL_STYLE, GetWindowLongA(item, GWL_STYLE) | SS_OWNERDRAW);
}

void drawWrappedText(const DRAWITEMSTRUCT* item, const char* text, HFONT font)
{
    HGDIOBJ previous = font ? SelectObject(item->hDC, font) : nullptr;
    SetBkMode(item->hDC, TRANSPARENT);
    RECT area = item->rcItem;
    DrawTextA(item->hDC, text, -1, &area, DT_WORDBREAK);
    if (previous)
        SelectObject(item->hDC, previous);
}

namespace {

// The room a control's border takes, across and down.
SIZE borderOf(HWND control)
{
    RECT outside, inside;
    GetWindowRect(control, &outside);
    GetClientRect(control, &inside);
    return {(outside.right - outside.left) - inside.right, (outside.bottom - outside.top) - inside.bottom};
}

}  // namespace

void showBitmap(HWND dialog, int control, HBITMAP image)
{
    BITMAP info;
    if (!image || !GetObjectA(image, sizeof info, &info))
        return;
    HWND item = GetDlgItem(dialog, control);
    HGDIOBJ previous = reinterpret_cast<HGDIOBJ>(
        SendMessageA(item, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image)));
    if (previous && previous != image)
        DeleteObject(previous);
    SIZE border = borderOf(item);
    SetWindowPos(item, nullptr, 0, 0, info.bmWidth + border.cx, info.bmHeight + border.cy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

namespace {

WNDPROC editProcedure;  // the edit class's own, the same for every edit

LRESULT CALLBACK returnAndEscapePassingProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT code = CallWindowProcA(editProcedure, edit, message, wParam, lParam);
    if (message == WM_GETDLGCODE && lParam) {
        const MSG* key = reinterpret_cast<const MSG*>(lParam);
        if (key->message == WM_KEYDOWN && (key->wParam == VK_RETURN || key->wParam == VK_ESCAPE))
            code &= ~DLGC_WANTALLKEYS;
    }
    return code;
}

}  // namespace

void passReturnAndEscape(HWND dialog, int control)
{
    HWND edit = GetDlgItem(dialog, control);
    LONG_PTR previous =
        SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(returnAndEscapePassingProc));
    if (previous && previous != reinterpret_cast<LONG_PTR>(returnAndEscapePassingProc))
        editProcedure = reinterpret_cast<WNDPROC>(previous);
}
