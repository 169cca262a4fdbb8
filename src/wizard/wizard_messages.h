#pragma once
#include <windows.h>

// Private messages of the wizard frame.

// Sent (synchronously) by a worker to frameWindow at its end: wParam and
// lParam are the string ids of the final header title and subtitle; the UI
// thread stores them in headerTitle/headerSubtitle and repaints the frame.
#define WM_WIZARD_FINAL_TEXTS (WM_APP + 1)
