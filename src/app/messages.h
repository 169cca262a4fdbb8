#pragma once
#include <windows.h>
#include "app/status_codes.h"

// Shows the message box of a code; 0 (nothing shown) when the code has no box.
int showMessage(HWND owner, StatusCode code);
// Same for the codes whose text is a format taking one string argument.
int showMessageWith(HWND owner, const char* argument, StatusCode code);

// Loads a string-table text into buffer (cut to the buffer, always terminated).
int loadText(UINT id, char* buffer, int size);
// Loads a format that takes productName and productVersion and formats it.
void loadProductText(UINT id, char* buffer, int size);
