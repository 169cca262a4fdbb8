// The log and progress protocol of every worker: synchronous calls on the
// progress page's controls, which the UI thread carries out.
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <cstring>
#include "app/setup_state.h"
#include "app/string_table.h"
#include "report/frame_messages.h"
#include "report/progress_log.h"

namespace {

// Cuts a line that snprintf had to cut so that it never ends in half of a
// double-byte character.
void trimCutLine(char* line)
{
    size_t length = strlen(line);
    if (length < TextWidth - 1)
        return;
    size_t i = 0;
    while (i < length) {
        if (IsDBCSLeadByte(static_cast<BYTE>(line[i])) && i + 1 == length) {
            line[i] = '\0';
            return;
        }
        i += IsDBCSLeadByte(static_cast<BYTE>(line[i])) ? 2 : 1;
    }
}

}  // namespace

namespace {

void formatLogLine(UINT stringId, const char* argument, char (&line)[TextWidth])
{
    char format[TextWidth];
    loadText(stringId, format, sizeof format);
    if (argument) {
        // A long path in a long text is cut at the line's width.
        snprintf(line, sizeof line, format, argument);
        trimCutLine(line);
    } else {
        memcpy(line, format, sizeof line);
    }
}

// The status line shows line; the list is scrolled to its last line.
void showLatestLine(const char* line)
{
    SetWindowTextA(setup.progressStatus, line);
    LRESULT count = SendMessageA(setup.logList, LB_GETCOUNT, 0, 0);
    int low = 0;
    int high = 0;
    GetScrollRange(setup.logList, SB_VERT, &low, &high);
    SetScrollPos(setup.logList, SB_VERT, high, TRUE);
    SendMessageA(setup.logList, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
}

// The paced log: the lines not in the list yet, and the bar's position to show.
struct PacedLog {
    char lines[PacedBatchLines][TextWidth];
    int count = 0;
    DWORD shownAt = 0;
    int position = -1;  // -1: the bar's own position not read yet
};
PacedLog paced;

}  // namespace

void addLogLine(UINT stringId, const char* argument)
{
    char line[TextWidth];
    formatLogLine(stringId, argument, line);
    SendMessageA(setup.logList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    showLatestLine(line);
}

void addLogLines(const char (*lines)[TextWidth], int count)
{
    for (int i = 0; i < count; ++i)
        SendMessageA(setup.logList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lines[i]));
}

void addPacedLogLine(UINT stringId, const char* argument, int progressStep)
{
    formatLogLine(stringId, argument, paced.lines[paced.count++]);
    if (paced.position < 0)
        paced.position = static_cast<int>(SendMessageA(setup.progressBar, PBM_GETPOS, 0, 0));
    paced.position += progressStep;
    if (paced.count == PacedBatchLines || GetTickCount() - paced.shownAt >= LogPaceMs)
        flushPacedLog();
}

void flushPacedLog()
{
    if (paced.count == 0)
        return;
    // A worker hands the lines to the UI thread in one message; on the list's
    // own thread they go in directly.
    if (setup.frameWindow && GetWindowThreadProcessId(setup.logList, nullptr) != GetCurrentThreadId())
        SendMessageA(setup.frameWindow, WM_WIZARD_LOG_LINES, static_cast<WPARAM>(paced.count),
                     reinterpret_cast<LPARAM>(paced.lines));
    else
        addLogLines(paced.lines, paced.count);
    SendMessageA(setup.progressBar, PBM_SETPOS, static_cast<WPARAM>(paced.position), 0);
    showLatestLine(paced.lines[paced.count - 1]);
    paced.count = 0;
    paced.position = -1;
    paced.shownAt = GetTickCount();
}

void advanceProgress(int step)
{
    LRESULT position = SendMessageA(setup.progressBar, PBM_GETPOS, 0, 0);
    SendMessageA(setup.progressBar, PBM_SETPOS, static_cast<WPARAM>(position + step), 0);
}

void setProgressRange(int upper)
{
    if (setup.unattended)
        return;
    // The 32-bit form: a package of more than 65435 files still gets a true bar.
    SendMessageA(setup.progressBar, PBM_SETRANGE32, 0, upper);
}

void setProgressPosition(int position)
{
    if (setup.unattended)
        return;
    SendMessageA(setup.progressBar, PBM_SETPOS, static_cast<WPARAM>(position), 0);
}
