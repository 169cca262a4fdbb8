#pragma once
#include <windows.h>

DWORD WINAPI uninstallThreadMain(LPVOID parameter);
bool runUninstall();
// Deletes folder with everything in it, in listing order; keptLast, a file of
// the folder (or null), is deleted after every other entry.
bool deleteFolderTree(const char* folder, const char* keptLast);
void deleteInstalledFiles(const char* folder);
bool removeEmptyFolders(const char* folder);
void deleteCreatedLinks();
