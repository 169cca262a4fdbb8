#pragma once
#include <windows.h>
#include <cstdint>

bool getSpecialFolderPath(char* out, int csidl);
// Reads one text value into out (capacity bytes). A value that does not fit
// with its terminator counts as missing, so a cut text is never taken.
bool readRegistryText(HKEY key, const char* name, char* out, DWORD capacity);
// A folder of the system: the shell folder csidl on the NT family; on the
// Windows 95 family the text value versionValue of CurrentVersion, with
// subfolder below it when one is given.
bool systemFolderPath(char* out, int csidl, const char* versionValue, const char* subfolder);
// Creates every folder level of path whose closing backslash lies at or after
// start. Returns 0 (deepest level failed), 1 (created) or 2 (already there).
int createDirectoryChain(const char* path, int start, char* folderOut, char* restOut);
// Whether anything (file, folder or link) is at path.
bool fileExists(const char* path);
bool isFileInUse(const char* path);
// The free bytes of the drive that holds folder (an existing folder, a root
// on the systems before the extended call); -1 when unknown.
int64_t freeBytes(const char* folder);
// Appends the plain sub-folders of folder to existingGroups; -1 when it cannot be entered.
int listSubfolders(const char* folder);
