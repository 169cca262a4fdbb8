#pragma once
// Texts and drawing shared by the pages.
#include <windows.h>

void setItemText(HWND dialog, int control, UINT stringId);
// The string is a format taking productName and productVersion.
void setItemProductText(HWND dialog, int control, UINT stringId);
void makeOwnerDrawn(HWND dialog, int control);
// Draws text word-wrapped in the item's rectangle on a transparent background,
// in font (null: the control's own font).
void drawWrappedText(const DRAWITEMSTRUCT* item, const char* text, HFONT font);
// A multi-line edit takes Return and Esc for itself; this one leaves them to
// the dialog manager, so that they press the wizard's main button and Cancel.
void passReturnAndEscape(HWND dialog, int control);
// The image of a bitmap static (null: none given, nothing changes), the
// control sized so that its inside holds the image exactly: a static whose
// border leaves less room squeezes the image and drops rows.
void showBitmap(HWND dialog, int control, HBITMAP image);
