#pragma once
// Texts of the image's string table, loaded where they are used.
#include <windows.h>

// Loads a string-table text into buffer (cut to the buffer, always terminated).
int loadText(UINT id, char* buffer, int size);
// Loads a format that takes productName and productVersion and formats it.
void loadProductText(UINT id, char* buffer, int size);
