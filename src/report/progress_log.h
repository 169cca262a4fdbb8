#pragma once
// The log and progress protocol of every worker on the progress page.
#include <windows.h>

void addLogLine(UINT stringId, const char* argument);
void advanceProgress(int step);

// The paced form for logs of many quick steps: every line goes into the list
// at once and the bar counts every step, but the list, the status line and
// the bar are shown afresh at most every LogPaceMs, so that a repaint no
// longer follows each step. flushPacedLog shows what is pending.
constexpr DWORD LogPaceMs = 15;
void addPacedLogLine(UINT stringId, const char* argument, int progressStep);
void flushPacedLog();

// The progress bar of the progress page; nothing when unattended.
void setProgressRange(int upper);
void setProgressPosition(int position);
