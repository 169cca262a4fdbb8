#pragma once
#include <windows.h>
#include <cstdint>
#include "app/messages.h"

void sendHostStatus(HWND host, StatusCode code);
void sendHostFileStatus(HWND host, const char* path, StatusCode code);
bool installUnattended(int32_t fileAreaOffset);
