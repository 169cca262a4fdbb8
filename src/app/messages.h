#pragma once
#include <windows.h>
#include <cstdint>

// A status code names one situation everywhere: its third byte the subject,
// its second byte 1 for failures, its low byte the item.
using StatusCode = uint32_t;
// A code no table holds: told nowhere.
constexpr StatusCode NoStatus = 0xFFFFFFFFu;

// Shows the message box of a code; 0 (nothing shown) when the code has no box.
int showMessage(HWND owner, StatusCode code);
// Same for the codes whose text is a format taking one string argument.
int showMessageWith(HWND owner, const char* argument, StatusCode code);

// Loads a string-table text into buffer (cut to the buffer, always terminated).
int loadText(UINT id, char* buffer, int size);
// Loads a format that takes productName and productVersion and formats it.
void loadProductText(UINT id, char* buffer, int size);
