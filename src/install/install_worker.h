#pragma once
#include <windows.h>
#include <cstdint>

// The install itself, shared by the wizard's worker and the unattended run.
bool runInstall(int32_t fileAreaOffset);
DWORD WINAPI installThreadProc(LPVOID parameter);
