#pragma once
#include <windows.h>

DWORD WINAPI uninstallThreadMain(LPVOID parameter);
// True when every step went; it completes either way.
bool runUninstall();
// Deletes folder with everything in it, in listing order; keptLast, a file of
// the folder (or null), is deleted after every other entry.
bool deleteFolderTree(const char* folder, const char* keptLast);
void deleteInstalledFiles(const char* folder);
bool removeEmptyFolders(const char* folder);
// The empty vendor folders between the installation folder, once gone, and the
// program files folder; each removed one is a logged step when asked.
void removeVendorFolders(bool logged);
void deleteCreatedLinks();
