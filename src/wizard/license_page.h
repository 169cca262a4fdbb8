#pragma once
#include <windows.h>

INT_PTR CALLBACK licensePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
// Whether the acceptance option is selected.
bool licenseAccepted();
