#include "app/paths.h"
#include <cstring>

bool joinPath(char* path, size_t width, const char* folder, const char* name, size_t nameWidth)
{
    size_t folderLength = strlen(folder);
    size_t nameLength = strnlen(name, nameWidth);
    bool separator = folderLength == 0 || folder[folderLength - 1] != '\\';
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

void stripTrailingBackslash(char* path)
{
    size_t length = strlen(path);
    if (length != 0 && path[length - 1] == '\\')
        path[length - 1] = '\0';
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
