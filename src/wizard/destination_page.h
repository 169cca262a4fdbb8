#pragma once
#include <windows.h>
#include <cstdint>

INT_PTR CALLBACK destinationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

constexpr int SizeTextWidth = 32;
bool validateDestination(const char* path);
// Formats the free space of root into freeText; true when it is known and
// larger than requiredSpace.
bool checkFreeSpace(const char* root, char (&freeText)[SizeTextWidth]);
void formatSize(int64_t bytes, char (&text)[SizeTextWidth]);
bool browseForFolder(HWND owner, char* buffer);
