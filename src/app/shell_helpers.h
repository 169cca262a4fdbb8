#pragma once
#include <windows.h>

bool getSpecialFolderPath(char* out, int csidl);
// Creates every folder level of path whose closing backslash lies at or after
// start. Returns 0 (deepest level failed), 1 (created) or 2 (already there).
int createDirectoryChain(const char* path, int start, char* folderOut, char* restOut);
bool isFileInUse(const char* path);
// Appends the plain sub-folders of folder to existingGroups; -1 when it cannot be entered.
int listSubfolders(const char* folder);
