#pragma once
// The log and progress protocol of every worker on the progress page.
#include <windows.h>
#include "format/setup_data.h"

void addLogLine(UINT stringId, const char* argument);
void advanceProgress(int step);

// The paced form for logs of many quick steps: every line goes into the list
// and the bar counts every step, but they reach the list in batches, with the
// status line and the bar shown afresh, at most every LogPaceMs (or every
// PacedBatchLines lines), so that neither a repaint nor a round trip to the
// UI thread follows each step. flushPacedLog shows what is pending.
constexpr DWORD LogPaceMs = 15;
constexpr int PacedBatchLines = 64;
void addPacedLogLine(UINT stringId, const char* argument, int progressStep);
void flushPacedLog();
// The UI thread's side: adds count lines of TextWidth bytes to the log list.
void addLogLines(const char (*lines)[TextWidth], int count);

// The progress bar of the progress page; nothing when unattended.
void setProgressRange(int upper);
void setProgressPosition(int position);
