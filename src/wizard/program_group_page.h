#pragma once
#include <windows.h>

INT_PTR CALLBACK programGroupPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
