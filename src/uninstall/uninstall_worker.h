#pragma once
#include <windows.h>

DWORD WINAPI uninstallThreadMain(LPVOID parameter);
// True when every step went; it completes either way.
bool runUninstall();
// Deletes folder with everything in it; keptLast, a file of the folder (or
// null), is deleted after every other entry.
bool deleteFolderTree(const char* folder, const char* keptLast);
void deleteInstalledFiles(const char* folder);
bool removeEmptyFolders(const char* folder);
void deleteCreatedLinks();
