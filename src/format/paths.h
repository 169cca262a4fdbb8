#pragma once
// Building and cutting paths held as fixed-width text. C library only: the
// record writer, which the packer shares, cuts paths too. On Windows the
// character walk uses the system's code page tables (app/code_page_walk.cpp).
//
// Paths are walked character by character in a code page, so that the second
// byte of a double-byte character (0x5C in Shift-JIS "\x95\x5C") is never
// taken for a backslash. The stub reads its paths in the system's ANSI code
// page; the Linux build knows the double-byte code pages' lead bytes itself.
#include <cstddef>
#include "format/setup_data.h"

// The system's ANSI code page (CP_ACP); on Linux, a single-byte one.
constexpr unsigned AnsiCodePage = 0;

// The character after the one text points to; text itself at the terminator.
const char* nextChar(const char* text, unsigned codePage = AnsiCodePage);

// The last backslash in path that is a character of its own; nullptr when none.
const char* lastBackslash(const char* path, unsigned codePage = AnsiCodePage);
char* lastBackslash(char* path, unsigned codePage = AnsiCodePage);

// The name after the last backslash; the whole path when it has none.
const char* nameOf(const char* path, unsigned codePage = AnsiCodePage);

bool endsWithBackslash(const char* path, unsigned codePage = AnsiCodePage);

// Builds folder\name into path (width bytes); false, leaving path unusable,
// when it does not fit. A folder given with its closing backslash (a drive
// root, or installDir during an install) takes no second one. The name is read
// up to nameWidth bytes, so record fields without a terminator stay bounded.
bool joinPath(char* path, size_t width, const char* folder, const char* name, size_t nameWidth = PathWidth,
              unsigned codePage = AnsiCodePage);
template <size_t N>
bool joinPath(char (&path)[N], const char* folder, const char* name, size_t nameWidth = PathWidth)
{
    return joinPath(path, N, folder, name, nameWidth);
}

// Gives path its closing backslash unless it has one, so that names join to it
// as to a folder; false, path unchanged, when the backslash does not fit width.
bool ensureTrailingBackslash(char* path, size_t width, unsigned codePage = AnsiCodePage);
template <size_t N>
bool ensureTrailingBackslash(char (&path)[N])
{
    return ensureTrailingBackslash(path, N);
}

// Drops one closing backslash, so that the folder reads as a name rather than
// a folder; false when there was none.
bool stripTrailingBackslash(char* path, unsigned codePage = AnsiCodePage);

// Cuts path at its last backslash, leaving the folder that holds it ("C:\a\b"
// gives "C:\a", "C:\a" gives "C:"); false, path unchanged, when it has none.
bool cutToParentFolder(char* path, unsigned codePage = AnsiCodePage);

// Length of path's root without a closing backslash: 2 for a drive ("C:"), the
// server and share for a share ("\\server\share"); 0 when it has neither.
size_t rootLength(const char* path, unsigned codePage = AnsiCodePage);

// Equal texts when ASCII letters are compared without regard to case.
bool sameTextIgnoringCase(const char* first, const char* second);
