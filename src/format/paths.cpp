#include "format/paths.h"
#include <cstring>

#ifndef _WIN32
namespace {

// The Linux build has no code page tables: the lead bytes of the double-byte
// ANSI code pages (Japanese, simplified Chinese, Korean, traditional Chinese).
bool isLeadByte(unsigned codePage, unsigned char byte)
{
    switch (codePage) {
    case 932:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 936:
    case 949:
    case 950:
        return byte >= 0x81 && byte <= 0xFE;
    default:
        return false;
    }
}

}  // namespace

// The Windows build walks with the system's tables (app/code_page_walk.cpp).
const char* nextChar(const char* text, unsigned codePage)
{
    if (*text == '\0')
        return text;
    return isLeadByte(codePage, static_cast<unsigned char>(*text)) && text[1] != '\0' ? text + 2 : text + 1;
}
#endif

const char* lastBackslash(const char* path, unsigned codePage)
{
    const char* last = nullptr;
    for (const char* p = path; *p; p = nextChar(p, codePage))
        if (*p == '\\')
            last = p;
    return last;
}

char* lastBackslash(char* path, unsigned codePage)
{
    return const_cast<char*>(lastBackslash(static_cast<const char*>(path), codePage));
}

const char* nameOf(const char* path, unsigned codePage)
{
    const char* slash = lastBackslash(path, codePage);
    return slash ? slash + 1 : path;
}

bool endsWithBackslash(const char* path, unsigned codePage)
{
    const char* slash = lastBackslash(path, codePage);
    return slash && slash[1] == '\0';
}

bool joinPath(char* path, size_t width, const char* folder, const char* name, size_t nameWidth, unsigned codePage)
{
    size_t folderLength = strlen(folder);
    size_t nameLength = strnlen(name, nameWidth);
    bool separator = !endsWithBackslash(folder, codePage);
    size_t length = folderLength + (separator ? 1 : 0) + nameLength;
    if (length >= width)
        return false;
    memmove(path, folder, folderLength);
    if (separator)
        path[folderLength++] = '\\';
    memcpy(path + folderLength, name, nameLength);
    path[length] = '\0';
    return true;
}

bool ensureTrailingBackslash(char* path, size_t width, unsigned codePage)
{
    if (endsWithBackslash(path, codePage))
        return true;
    size_t length = strlen(path);
    if (length + 1 >= width)
        return false;
    path[length] = '\\';
    path[length + 1] = '\0';
    return true;
}

bool stripTrailingBackslash(char* path, unsigned codePage)
{
    char* slash = lastBackslash(path, codePage);
    if (!slash || slash[1] != '\0')
        return false;
    *slash = '\0';
    return true;
}

bool cutToParentFolder(char* path, unsigned codePage)
{
    char* slash = lastBackslash(path, codePage);
    if (!slash)
        return false;
    *slash = '\0';
    return true;
}

size_t rootLength(const char* path, unsigned codePage)
{
    if (path[0] != '\0' && path[1] == ':')
        return 2;
    if (path[0] != '\\' || path[1] != '\\')
        return 0;
    // \\server\share: the share ends at the next backslash or with the path.
    const char* p = path + 2;
    int separators = 0;
    for (; *p; p = nextChar(p, codePage))
        if (*p == '\\' && ++separators == 2)
            break;
    return separators == 0 ? 0 : static_cast<size_t>(p - path);
}

bool sameTextIgnoringCase(const char* first, const char* second)
{
    for (;; ++first, ++second) {
        char a = *first >= 'A' && *first <= 'Z' ? static_cast<char>(*first - 'A' + 'a') : *first;
        char b = *second >= 'A' && *second <= 'Z' ? static_cast<char>(*second - 'A' + 'a') : *second;
        if (a != b)
            return false;
        if (a == '\0')
            return true;
    }
}
