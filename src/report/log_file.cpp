#include "report/log_file.h"
#include <windows.h>
#include <cstdio>
#include <cstring>

namespace {

HANDLE logFile = INVALID_HANDLE_VALUE;

// The line's start: the local time to the millisecond.
int formatTime(char* line, size_t size)
{
    SYSTEMTIME now;
    GetLocalTime(&now);
    return snprintf(line, size, "%04u-%02u-%02u %02u:%02u:%02u.%03u ", now.wYear, now.wMonth, now.wDay, now.wHour,
                    now.wMinute, now.wSecond, now.wMilliseconds);
}

// One write per line: a reader never sees half of one, and nothing waits in a buffer.
void writeLine(char* line, int length, size_t size)
{
    if (length < 0 || static_cast<size_t>(length) >= size - 2)
        length = static_cast<int>(size) - 3;
    line[length++] = '\r';
    line[length++] = '\n';
    DWORD written = 0;
    WriteFile(logFile, line, static_cast<DWORD>(length), &written, nullptr);
}

}  // namespace

bool openLogFile(const char* path)
{
    // Others may read it while the run writes.
    logFile = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                          nullptr);
    return logFile != INVALID_HANDLE_VALUE;
}

void logStep(StatusCode code, const char* text)
{
    if (logFile == INVALID_HANDLE_VALUE)
        return;
    char line[1024];
    int length = formatTime(line, sizeof line);
    length += snprintf(line + length, sizeof line - length, "0x%05X ", static_cast<unsigned>(code));
    size_t start = static_cast<size_t>(length);
    length += snprintf(line + length, sizeof line - length, "%s", text);
    for (size_t i = start; i < sizeof line && line[i]; ++i)
        if (line[i] == '\r' || line[i] == '\n')
            line[i] = ' ';
    writeLine(line, length, sizeof line);
}

void closeLogFile(int exitCode)
{
    if (logFile == INVALID_HANDLE_VALUE)
        return;
    char line[64];
    int length = formatTime(line, sizeof line);
    length += snprintf(line + length, sizeof line - length, "exit code %d", exitCode);
    writeLine(line, length, sizeof line);
    CloseHandle(logFile);
    logFile = INVALID_HANDLE_VALUE;
}
