#pragma once
// Building and cutting paths held as fixed-width text. C library only: the
// record writer, which the packer shares, cuts paths too.
#include <cstddef>
#include "app/setup_data.h"

// Builds folder\name into path (width bytes); false, leaving path unusable,
// when it does not fit. A folder given with its closing backslash (a drive
// root, or installDir during an install) takes no second one. The name is read
// up to nameWidth bytes, so record fields without a terminator stay bounded.
bool joinPath(char* path, size_t width, const char* folder, const char* name, size_t nameWidth = PathWidth);
template <size_t N>
bool joinPath(char (&path)[N], const char* folder, const char* name, size_t nameWidth = PathWidth)
{
    return joinPath(path, N, folder, name, nameWidth);
}

// Equal texts when ASCII letters are compared without regard to case.
bool sameTextIgnoringCase(const char* first, const char* second);

// Drops one closing backslash, so that the folder reads as a name rather than a folder.
void stripTrailingBackslash(char* path);
