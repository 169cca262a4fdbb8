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

void addLogLine(UINT stringId, const char* argument)
{
    char format[TextWidth];
    char line[TextWidth];
    loadText(stringId, format, sizeof format);
    if (argument) {
        // A long path in a long text is cut at the line's width.
        snprintf(line, sizeof line, format, argument);
        trimCutLine(line);
    } else {
        memcpy(line, format, sizeof line);
    }
    SetWindowTextA(setup.progressStatus, line);
    SendMessageA(setup.logList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line));
    LRESULT count = SendMessageA(setup.logList, LB_GETCOUNT, 0, 0);
    int low = 0;
    int high = 0;
    GetScrollRange(setup.logList, SB_VERT, &low, &high);
    SetScrollPos(setup.logList, SB_VERT, high, TRUE);
    SendMessageA(setup.logList, LB_SETTOPINDEX, static_cast<WPARAM>(count - 1), 0);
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
