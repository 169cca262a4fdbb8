#include "app/own_image.h"
#include <fcntl.h>
#include <io.h>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

HANDLE heldFile = INVALID_HANDLE_VALUE;

// Reads up to size bytes from the handle's position; the count read, -1 on failure.
long readSome(HANDLE file, char* buffer, DWORD size)
{
    DWORD got = 0;
    if (!ReadFile(file, buffer, size, &got, nullptr))
        return -1;
    return static_cast<long>(got);
}

// A handle for comparing the file at path with another, taking no part in its sharing.
HANDLE openForComparison(const char* path)
{
    return CreateFileA(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

}  // namespace

bool holdImage(const char* path)
{
    releaseImage();
    // No FILE_SHARE_WRITE and no FILE_SHARE_DELETE: while the run reads it,
    // the file can be neither changed, nor renamed, nor replaced.
    heldFile = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    return heldFile != INVALID_HANDLE_VALUE;
}

bool takeHandedImage(const char* handleText, const char* path)
{
    releaseImage();
    char* end = nullptr;
    errno = 0;
    unsigned long long value = strtoull(handleText, &end, 10);
    if (!handleText[0] || *end || errno != 0 || value == 0 || value > UINTPTR_MAX)
        return false;
    HANDLE handed = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value));
    HANDLE own = openForComparison(path);
    if (own == INVALID_HANDLE_VALUE)
        return false;
    bool same = GetFileType(handed) == FILE_TYPE_DISK && sameFile(handed, own);
    CloseHandle(own);
    if (same)
        heldFile = handed;
    return same;
}

bool imageHeld()
{
    return heldFile != INVALID_HANDLE_VALUE;
}

bool heldImageIsRunning()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (!imageHeld() || length == 0 || length >= MAX_PATH)
        return false;
    HANDLE own = openForComparison(path);
    if (own == INVALID_HANDLE_VALUE)
        return false;
    bool same = sameFile(heldFile, own);
    CloseHandle(own);
    return same;
}

void releaseImage()
{
    if (heldFile != INVALID_HANDLE_VALUE)
        CloseHandle(heldFile);
    heldFile = INVALID_HANDLE_VALUE;
}

FILE* openHeldImage()
{
    HANDLE duplicate = nullptr;
    if (!imageHeld() || !DuplicateHandle(GetCurrentProcess(), heldFile, GetCurrentProcess(), &duplicate, 0, FALSE,
                                         DUPLICATE_SAME_ACCESS))
        return nullptr;
    int descriptor = _open_osfhandle(reinterpret_cast<intptr_t>(duplicate), _O_BINARY | _O_RDONLY);
    if (descriptor == -1) {
        CloseHandle(duplicate);
        return nullptr;
    }
    FILE* stream = _fdopen(descriptor, "rb");
    if (!stream) {
        _close(descriptor);
        return nullptr;
    }
    if (_fseeki64(stream, 0, SEEK_SET) != 0) {
        fclose(stream);
        return nullptr;
    }
    return stream;
}

bool heldImageEquals(HANDLE other)
{
    FILE* image = openHeldImage();
    if (!image)
        return false;
    LARGE_INTEGER start = {};
    bool same = SetFilePointerEx(other, start, nullptr, FILE_BEGIN) != 0;
    static char own[64 * 1024];
    static char theirs[sizeof own];
    while (same) {
        size_t got = fread(own, 1, sizeof own, image);
        long theirsGot = readSome(other, theirs, static_cast<DWORD>(got ? got : 1));
        // Both end together, or the other file holds more.
        if (got == 0) {
            same = !ferror(image) && theirsGot == 0;
            break;
        }
        same = theirsGot == static_cast<long>(got) && memcmp(own, theirs, got) == 0;
    }
    fclose(image);
    return same;
}

bool sameFile(HANDLE first, HANDLE second)
{
    BY_HANDLE_FILE_INFORMATION a;
    BY_HANDLE_FILE_INFORMATION b;
    return GetFileInformationByHandle(first, &a) && GetFileInformationByHandle(second, &b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}
