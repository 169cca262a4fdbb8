#pragma once
#include <windows.h>

DWORD WINAPI uninstallThreadMain(LPVOID parameter);
bool runUninstall();
// Deletes folder with everything in it, in listing order.
bool deleteFolderTree(const char* folder);
void deleteInstalledFiles(const char* folder);
bool removeEmptyFolders(const char* folder);
void deleteCreatedLinks();
