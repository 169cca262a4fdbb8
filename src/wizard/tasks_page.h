#pragma once
#include <windows.h>
#include <cstdint>
#include "format/setup_data.h"

INT_PTR CALLBACK tasksPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// The check boxes, their summary lines and the create flags they set: one
// row for every shortcut set but the program group's, in the sets' order.
struct TaskRow {
    int control;
    UINT label;
    UINT summaryLine;
    uint8_t SetupData::*create;
};
extern const TaskRow taskRows[ShortcutSectionCount - 1];
bool readServerAddress();
