#pragma once
#include <windows.h>

int scanInstallFolder(const char* folder);
int countPresentFiles(const char* folder);
DWORD WINAPI uninstallThreadMain(LPVOID parameter);
bool runUninstall();
bool deleteFolderTree(const char* folder);
void deleteInstalledFiles(const char* folder);
bool removeEmptyFolders(const char* folder);
void deleteCreatedLinks();
// True when folder is a drive root or a shell folder whose whole-tree delete
// would destroy data that is not the product's.
bool isProtectedFolder(const char* folder);
