#pragma once
// The one process-wide setup state: the portable data plus the handles of this run.
#include <windows.h>
#include "format/file_words.h"
#include "format/setup_data.h"
#include "format/solid_area.h"

// The slot in initialised data: the marker that tells a setup image from an
// uninstaller, the stub size, which is also the payload's file offset, and
// the payload's seal. Being in the loaded image, the seal is what was started,
// whatever the file on disk holds now. Volatile so that the optimiser never
// folds them into immediates.
struct PatchSlot {
    uint32_t slotMarker;
    uint32_t stubSize;
    uint32_t payloadLength[2];  // low word, high word
    unsigned char payloadDigest[DigestSize];
};
static_assert(sizeof(PatchSlot) == SlotSize, "the slot as the packer fills it");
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
    // From the command line: no window and no message box at all; only the
    // progress shows, no question, and the run ends by itself.
    bool silent = false;
    bool passive = false;
    char logPath[MAX_PATH] = {};  // empty: no log file
    // The package's solid area; no files (fileCount 0) when it has none.
    SolidArea solidArea = {};
};

extern SetupState setup;
