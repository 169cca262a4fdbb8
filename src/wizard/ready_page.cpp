// Ready page: the summary of the choices, rebuilt at each activation.
#include <cstring>
#include "app/setup_state.h"
#include "app/string_table.h"
#include "resources/resource.h"
#include "wizard/page_text.h"
#include "wizard/ready_page.h"
#include "wizard/tasks_page.h"

namespace {

void appendText(char (&buffer)[SummaryWidth], const char* text)
{
    size_t used = strlen(buffer);
    size_t length = strnlen(text, SummaryWidth - 1 - used);
    memcpy(buffer + used, text, length);
    buffer[used + length] = '\0';
}

void appendString(char (&buffer)[SummaryWidth], UINT stringId)
{
    char text[TextWidth];
    loadText(stringId, text, sizeof text);
    appendText(buffer, text);
}

}  // namespace

void composeSummary(char (&buffer)[SummaryWidth])
{
    buffer[0] = '\0';
    appendString(buffer, IDS_SUMMARY_DESTINATION);
    appendText(buffer, setup.installDir);
    if (setup.createGroupLinks) {
        appendString(buffer, IDS_SUMMARY_GROUP);
        appendText(buffer, setup.programGroup);
    }
    bool anyTask = false;
    for (const TaskRow& row : taskRows)
        anyTask = anyTask || setup.*row.create;
    if (anyTask) {
        appendString(buffer, IDS_SUMMARY_TASKS);
        for (const TaskRow& row : taskRows)
            if (setup.*row.create)
                appendString(buffer, row.summaryLine);
    }
}

INT_PTR CALLBACK readyPageProc(HWND page, UINT message, WPARAM, LPARAM)
{
    switch (message) {
    case WM_INITDIALOG:
        setItemText(page, IDC_READY_TEXT, IDS_READY_TEXT);
        passReturnAndEscape(page, IDC_READY_SUMMARY);
        return TRUE;
    case WM_COMMAND:
        return TRUE;
    default:
        return FALSE;
    }
}
