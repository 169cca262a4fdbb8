#pragma once
// UI automation for tests: plain Win32 from the test program.
#include <windows.h>
#include <functional>
#include <string>
#include <vector>

// Polls condition until it holds or timeoutMs passes; pumps this thread's messages meanwhile.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs);

// Finds a visible top-level window by class (null: any) and exact caption (null: any).
HWND findTopWindow(const char* className, const char* caption);
HWND waitForWindow(const char* className, const char* caption, DWORD timeoutMs);
bool waitForWindowGone(HWND window, DWORD timeoutMs);

// The first window below parent, at any depth, for which test holds (null: none).
HWND findChildWindow(HWND parent, const std::function<bool(HWND)>& test);

std::string windowText(HWND window);
std::string controlText(HWND dialog, int id);
bool isControlVisible(HWND dialog, int id);
bool isControlEnabled(HWND dialog, int id);
// Presses a button the way a click does, without waiting for what it opens.
void pressButton(HWND dialog, int id);
// Types text into an edit control (WM_SETTEXT, which also raises EN_UPDATE).
void setControlText(HWND dialog, int id, const char* text);

struct MessageBoxInfo {
    std::string caption;
    std::string text;
    std::vector<int> buttons;  // IDOK, IDCANCEL, ... in window order
    int defaultButton = 0;
};
MessageBoxInfo readMessageBox(HWND box);
// Waits for a message box with this caption (null: any), reads it and answers it.
bool answerMessageBox(const char* caption, int button, DWORD timeoutMs, MessageBoxInfo* info = nullptr);
// Cancel, answered Yes: the wizard and its process end, with the cancel's exit code.
void quitWizard(HWND frame, HANDLE process, DWORD timeoutMs = 60000);
// Starts commandLine, expects the start-up failure box ("Error!", "Initializtion
// failed!"), answers it and expects the program to end with the damaged setup's exit code.
void expectInitializationFailure(const std::string& commandLine);
