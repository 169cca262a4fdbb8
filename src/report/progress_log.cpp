// The log and progress protocol of every worker: synchronous calls on the
// progress page's controls, which the UI thread carries out.
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <cstring>
#include "app/setup_state.h"
#include "app/string_table.h"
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

// The paced log: what the list, the status line and the bar are to show at the next update.
struct PacedLog {
    bool pending = false;
    bool listFrozen = false;
    DWORD shownAt = 0;
    int position = -1;  // -1: the bar's own position not read yet
    char latest[TextWidth] = {};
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

void addPacedLogLine(UINT stringId, const char* argument, int progressStep)
{
    formatLogLine(stringId, argument, paced.latest);
    // Lines added while the list does not redraw cost no repaint each. A
    // hidden list paints nothing anyway, and stays hidden.
    if (!paced.listFrozen && IsWindowVisible(setup.logList)) {
        SendMessageA(setup.logList, WM_SETREDRAW, FALSE, 0);
        paced.listFrozen = true;
    }
    SendMessageA(setup.logList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(paced.latest));
    if (paced.position < 0)
        paced.position = static_cast<int>(SendMessageA(setup.progressBar, PBM_GETPOS, 0, 0));
    paced.position += progressStep;
    paced.pending = true;
    if (GetTickCount() - paced.shownAt >= LogPaceMs)
        flushPacedLog();
}

void flushPacedLog()
{
    if (!paced.pending)
        return;
    SendMessageA(setup.progressBar, PBM_SETPOS, static_cast<WPARAM>(paced.position), 0);
    if (paced.listFrozen) {
        SendMessageA(setup.logList, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(setup.logList, nullptr, TRUE);
        paced.listFrozen = false;
    }
    showLatestLine(paced.latest);
    paced = PacedLog{};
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
