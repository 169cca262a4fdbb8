/*
 * Sends a status code and its text to a host window.
 */
#pragma once
#include <windows.h>
#include "app/messages.h"

void sendHostStatus(HWND host, StatusCode code);
void sendHostFileStatus(HWND host, const char* path, StatusCode code);
