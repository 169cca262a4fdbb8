#pragma once
#include <windows.h>

DWORD WINAPI uninstallThreadMain(LPVOID parameter);
bool runUninstall();
bool deleteFolderTree(const char* folder);
void deleteInstalledFiles(const char* folder);
bool removeEmptyFolders(const char* folder);
void deleteCreatedLinks();
