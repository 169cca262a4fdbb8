#pragma once
#include <windows.h>

// Private messages of the wizard frame.

// Sent (synchronously) by a worker to frameWindow at its end: the low and
// high words of wParam are the string ids of the final header title and
// subtitle, lParam the id of the button to enable (Next or Cancel). The UI
// thread stores the texts in headerTitle/headerSubtitle, repaints the frame
// and enables the button itself, so that no click can reach Next before the
// texts are in place.
#define WM_WIZARD_FINAL_TEXTS (WM_APP + 1)

// Sent (synchronously) by the uninstall worker to frameWindow with a batch of
// its log lines: wParam is their count, lParam points to the first of them,
// each TextWidth bytes. The UI thread adds them to the log list.
#define WM_WIZARD_LOG_LINES (WM_APP + 2)

// A worker's end: hands the frame its final header texts and the button to
// enable; a worker that hands back Next also presses it, moving to the next page.
void finishWorker(UINT title, UINT subtitle, int button);
