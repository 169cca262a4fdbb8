#pragma once
#include <windows.h>

bool removeRegistryEntries();
bool removeFileType(const char* extension, const char* progId);
bool deleteKeyTree(HKEY root, const char* path);
