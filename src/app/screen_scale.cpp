#include "app/screen_scale.h"
#include <cstdint>
#include <cstdlib>
#include "app/setup_state.h"

namespace {

// Pixels of a bitmap as 32-bit words, top row first; null on failure.
uint32_t* readPixels(HBITMAP bitmap, int width, int height)
{
    BITMAPINFO info = pixelLayout(width, height);
    uint32_t* pixels = static_cast<uint32_t*>(malloc(static_cast<size_t>(width) * height * 4));
    HDC screen = GetDC(nullptr);
    bool read = pixels && GetDIBits(screen, bitmap, 0, height, pixels, &info, DIB_RGB_COLORS) == height;
    ReleaseDC(nullptr, screen);
    if (!read) {
        free(pixels);
        return nullptr;
    }
    return pixels;
}

// How much of source pixel s (of n, spread over m target pixels) target pixel t covers,
// in units of 1/m of a source pixel.
int coverage(int t, int s, int n, int m)
{
    int from = t * n, to = (t + 1) * n;  // the target pixel's extent, in source pixels times m
    int low = s * m > from ? s * m : from;
    int high = (s + 1) * m < to ? (s + 1) * m : to;
    return high > low ? high - low : 0;
}

// The stored size of a loaded bitmap; zero when there is none.
SIZE storedSize(HBITMAP bitmap)
{
    BITMAP info;
    if (!bitmap || !GetObjectA(bitmap, sizeof info, &info))
        return {0, 0};
    return {info.bmWidth, info.bmHeight};
}

// The source, of its stored size, resampled to width by height; the source is deleted.
HBITMAP resampled(HBITMAP source, SIZE size, int width, int height)
{
    int sourceWidth = size.cx, sourceHeight = size.cy;
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) {
        if (source)
            DeleteObject(source);
        return nullptr;
    }
    uint32_t* pixels = readPixels(source, sourceWidth, sourceHeight);
    DeleteObject(source);
    if (!pixels)
        return nullptr;

    BITMAPINFO target = pixelLayout(width, height);
    void* bits = nullptr;
    HBITMAP scaled = CreateDIBSection(nullptr, &target, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!scaled) {
        free(pixels);
        return nullptr;
    }
    uint32_t* out = static_cast<uint32_t*>(bits);
    // Each target pixel is the mean of the source area it covers: a source
    // pixel lies wholly inside a target pixel or is shared by two in a row.
    for (int y = 0; y < height; ++y) {
        int firstRow = y * sourceHeight / height;
        int lastRow = ((y + 1) * sourceHeight - 1) / height;
        for (int x = 0; x < width; ++x) {
            int firstColumn = x * sourceWidth / width;
            int lastColumn = ((x + 1) * sourceWidth - 1) / width;
            uint64_t sum[3] = {}, weights = 0;
            for (int row = firstRow; row <= lastRow; ++row) {
                int wy = coverage(y, row, sourceHeight, height);
                for (int column = firstColumn; column <= lastColumn; ++column) {
                    uint64_t weight = static_cast<uint64_t>(wy) * coverage(x, column, sourceWidth, width);
                    uint32_t pixel = pixels[row * sourceWidth + column];
                    for (int channel = 0; channel < 3; ++channel)
                        sum[channel] += weight * ((pixel >> (8 * channel)) & 0xff);
                    weights += weight;
                }
            }
            uint32_t mixed = 0;
            for (int channel = 0; channel < 3; ++channel)
                mixed |= static_cast<uint32_t>((sum[channel] + weights / 2) / weights) << (8 * channel);
            out[y * width + x] = mixed;
        }
    }
    free(pixels);
    return scaled;
}

}  // namespace

BITMAPINFO pixelLayout(int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

int screenDpi(HWND window)
{
    // Windows 10 knows each monitor's resolution; older systems have one for all.
    typedef UINT(WINAPI * DpiForWindow)(HWND);
    FARPROC found = GetProcAddress(GetModuleHandleA("user32.dll"), "GetDpiForWindow");
    DpiForWindow forWindow = reinterpret_cast<DpiForWindow>(reinterpret_cast<void (*)()>(found));
    int dpi = forWindow && window ? static_cast<int>(forWindow(window)) : 0;
    if (dpi <= 0) {
        HDC dc = GetDC(window);
        dpi = GetDeviceCaps(dc, LOGPIXELSY);
        ReleaseDC(window, dc);
    }
    return dpi > 0 ? dpi : BaseDpi;
}

int scaleToDpi(int pixels, int dpi)
{
    return MulDiv(pixels, dpi, BaseDpi);
}

HBITMAP loadBitmapAtDpi(UINT id, int dpi)
{
    HBITMAP source = LoadBitmapA(setup.instance, MAKEINTRESOURCEA(id));
    SIZE size = storedSize(source);
    return resampled(source, size, scaleToDpi(size.cx, dpi), scaleToDpi(size.cy, dpi));
}

HBITMAP loadBitmapToHeight(UINT id, int height)
{
    HBITMAP source = LoadBitmapA(setup.instance, MAKEINTRESOURCEA(id));
    SIZE size = storedSize(source);
    return resampled(source, size, size.cy ? MulDiv(size.cx, height, size.cy) : 0, height);
}
