#pragma once
// The screen's resolution and art drawn to it: the wizard and the splash are
// laid out in pixels of a 96 DPI screen and scaled from there.
#include <windows.h>

const int BaseDpi = 96;

// The resolution of the monitor a window is on (the system's before Windows 10).
int screenDpi(HWND window);
// A length in pixels at 96 DPI, at dpi.
int scaleToDpi(int pixels, int dpi);
// The layout of 32-bit pixels, top row first, as the art is read and written.
BITMAPINFO pixelLayout(int width, int height);
// Bitmap resource id resampled (area-weighted, so that a whole multiple keeps
// every pixel sharp) as a 32-bit DIB section: at dpi from its stored size, or
// to height with its proportions kept. Null when the resource cannot be loaded.
HBITMAP loadBitmapAtDpi(UINT id, int dpi);
HBITMAP loadBitmapToHeight(UINT id, int height);
