#pragma once
#include <windows.h>
#include <cstdint>
#include "format/setup_data.h"

// Runs the modal wizard frame (template 214); returns when it ends, true
// when its worker completed. The progress page starts worker, the install or
// the uninstall that the entry point hands over, on a thread of its own.
bool runWizard(LPTHREAD_START_ROUTINE worker);

// One entry of the page table: the page's id and window, or {-1, none} when
// the page was not created.
struct PageSlot {
    int32_t pageId;
    HWND window;
};

// The wizard's own state; it lives as long as the frame.
struct WizardState {
    PageSlot pageTable[PageCount];
    int32_t currentPage;
    HFONT titleFont;
    HFONT bigTitleFont;
    bool ended;
    bool completed;  // the worker handed back Next: it reached its end
    LPTHREAD_START_ROUTINE worker;
};
extern WizardState wizard;

// A rectangle as the frame's placeholders give it, in the frame's client coordinates.
struct PlaceRect {
    int left;
    int top;
    int width;
    int height;
};

INT_PTR CALLBACK frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool initFrame();
// The two title fonts at dpi.
void createFonts(int dpi);
bool createPages();
PlaceRect placeholderRect(int controlId);
int goBack(int position);
int goNext(int position);
void activatePage(int position);

// The dialog procedure of a page, by page id.
DLGPROC pageProcedure(int pageId);

// Enables or disables one of the frame's buttons.
void enableFrameButton(int id, bool enabled);
