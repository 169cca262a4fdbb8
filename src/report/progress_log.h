#pragma once
// The log and progress protocol of every worker on the progress page.
#include <windows.h>

void addLogLine(UINT stringId, const char* argument);
void advanceProgress(int step);

// The progress bar of the progress page; nothing when unattended.
void setProgressRange(int upper);
void setProgressPosition(int position);
