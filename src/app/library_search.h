#pragma once
// Where the stub's libraries come from. The setup and the uninstaller's copy
// run elevated from folders anyone can write to (downloads, the temporary
// folder): a library looked for beside the program there would run elevated.
#include <windows.h>

// First thing at start: bare library names, whoever loads them (the system
// on the stub's behalf included), are looked for in the system folder only.
// Systems without that setting at least drop the current folder.
void restrictLibrarySearch();
// A system library by its file name, from the system folder; null when it
// cannot be loaded.
HMODULE loadSystemLibrary(const char* fileName);
// A module given by its full path; what it imports comes from its own folder
// and the system folder.
HMODULE loadModuleFile(const char* fullPath);
// An entry point of kernel32 by name; null where this system lacks it.
FARPROC kernelProc(const char* name);
