#pragma once
#include <windows.h>
#include <cstdint>

// The log and progress protocol of every worker on the progress page.
void addLogLine(UINT stringId, const char* argument);
void advanceProgress(int step);

// The install itself, shared by the wizard's worker and the unattended run.
bool runInstall(int32_t fileAreaOffset);
DWORD WINAPI installThreadProc(LPVOID parameter);
