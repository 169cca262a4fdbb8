#pragma once
#include <windows.h>

INT_PTR CALLBACK readyPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

constexpr int SummaryWidth = 500;
void composeSummary(char (&buffer)[SummaryWidth]);
