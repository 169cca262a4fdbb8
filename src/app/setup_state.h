#pragma once
// The one process-wide setup state: the portable data plus the handles of this run.
#include <windows.h>
#include "format/setup_data.h"

// Two words in initialised data: the marker that tells a setup image from an
// uninstaller, and the stub size, which is also the payload's file offset.
// Volatile so that the optimiser never folds them into immediates.
struct PatchSlot {
    uint32_t slotMarker;
    uint32_t stubSize;
};
extern volatile PatchSlot patchSlot;

struct SetupState : SetupData {
    HINSTANCE instance = nullptr;
    HWND hostWindow = nullptr;
    HWND splashWindow = nullptr;
    HWND frameWindow = nullptr;
    HWND progressStatus = nullptr;
    HWND progressBar = nullptr;
    HWND detailsButton = nullptr;
    HWND logList = nullptr;
};

extern SetupState setup;
