#pragma once
#include <windows.h>

// Registers the window classes of the common controls named by classes
// (ICC_* flags), loading the library on first use.
bool initCommonControls(DWORD classes);
