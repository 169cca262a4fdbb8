// The character walk of format/paths.h in the Windows build: with the
// system's code page tables, which the format code does not include.
#include "app/code_page_walk.h"
#include <windows.h>

const char* nextChar(const char* text, unsigned codePage)
{
    return CharNextExA(static_cast<WORD>(codePage), text, 0);
}
