#pragma once
// The wizard's pages: their procedures and the checks and texts behind them.
#include <windows.h>
#include <cstdint>

INT_PTR CALLBACK maintenancePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK welcomePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK licensePageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK destinationPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK programGroupPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK tasksPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK readyPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK uninstallPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK progressPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR CALLBACK finishPageProc(HWND page, UINT message, WPARAM wParam, LPARAM lParam);

// Enables or disables one of the frame's buttons.
void enableFrameButton(int id, bool enabled);

// License page: whether the acceptance option is selected.
bool licenseAccepted();

// Destination page.
constexpr int SizeTextWidth = 32;
bool validateDestination(const char* path);
// Formats the free space of root into freeText; true when it is known and
// larger than requiredSpace.
bool checkFreeSpace(const char* root, char (&freeText)[SizeTextWidth]);
int64_t freeBytes(const char* root);
void formatSize(int64_t bytes, char (&text)[SizeTextWidth]);
bool browseForFolder(HWND owner, char* buffer);

// Tasks page: the check boxes, their flags and their summary lines.
struct TaskRow {
    int control;
    UINT label;
    UINT summaryLine;
    uint8_t* flag;
};
extern const TaskRow taskRows[3];
bool readServerAddress();

// Ready page.
constexpr int SummaryWidth = 500;
void composeSummary(char (&buffer)[SummaryWidth]);

// Texts and drawing shared by the pages.
void setItemText(HWND dialog, int control, UINT stringId);
// The string is a format taking productName and productVersion.
void setItemProductText(HWND dialog, int control, UINT stringId);
void makeOwnerDrawn(HWND dialog, int control);
// Draws text word-wrapped in the item's rectangle on a transparent background,
// in font (null: the control's own font).
void drawWrappedText(const DRAWITEMSTRUCT* item, const char* text, HFONT font);
