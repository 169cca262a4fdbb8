#pragma once
#include <windows.h>

INT_PTR CALLBACK uninstallPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
