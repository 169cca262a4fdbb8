#pragma once
#include <windows.h>
#include <cstdint>

INT_PTR CALLBACK tasksPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The check boxes, their flags and their summary lines.
struct TaskRow {
    int control;
    UINT label;
    UINT summaryLine;
    uint8_t* flag;
};
extern const TaskRow taskRows[3];
bool readServerAddress();
