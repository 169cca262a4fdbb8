#include "report/status_report.h"
#include <cstdio>
#include <cstring>
#include "app/setup_state.h"
#include "app/string_table.h"
#include "report/log_file.h"
#include "report/progress_log.h"
#include "report/status_table.h"

namespace {

// The code's row when it shows a box of that form.
const StatusRow* boxRow(StatusCode code, bool withArgument)
{
    const StatusRow* row = findStatusRow(code);
    // The form must match the call: FolderFailed is BoxWithArgument, so showMessage gets nullptr
    // for it and its format is not shown unfilled.
    if (!row || row->box == NoBox || (row->box == BoxWithArgument) != withArgument)
        return nullptr;
    return row;
}

void sendText(HWND host, StatusCode code, const char* text)
{
    COPYDATASTRUCT data;
    data.dwData = code;
    data.cbData = static_cast<DWORD>(strlen(text) + 1);
    data.lpData = const_cast<char*>(text);
    SendMessageA(host, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// The last code told that ends a run, the completion included.
StatusCode outcome = Status::None;

void noteOutcome(StatusCode code)
{
    if (code == Status::Completed || exitCodeOf(code) != ExitCode::Success)
        outcome = code;
}

// The host's line of a code, in every mode: it goes to the log file, and to
// the host window when there is one.
void tellHostLine(StatusCode code, const char* argument)
{
    noteOutcome(code);
    const StatusRow* row = findStatusRow(code);
    if (!row || row->host != Sent)
        return;
    char text[800] = {};
    if (argument) {
        char format[400];
        loadText(row->text, format, sizeof format);
        snprintf(text, sizeof text, format, argument);
    } else {
        loadText(row->text, text, sizeof text);
    }
    logStep(code, text);
    if (setup.unattended && setup.hostWindow)
        sendText(setup.hostWindow, code, text);
}

int showBox(HWND owner, StatusCode code, const char* argument)
{
    return argument ? showMessageWith(owner, argument, code) : showMessage(owner, code);
}

}  // namespace

int showMessage(HWND owner, StatusCode code)
{
    noteOutcome(code);
    const StatusRow* row = boxRow(code, false);
    if (!row || !questionsAsked())
        return 0;
    char caption[10];
    char text[800];
    loadText(row->caption, caption, sizeof caption);
    if (row->box == BoxWithProduct)
        loadProductText(row->text, text, sizeof text);
    else
        loadText(row->text, text, sizeof text);
    return MessageBoxA(owner, text, caption, row->boxType);
}

int showMessageWith(HWND owner, const char* argument, StatusCode code)
{
    noteOutcome(code);
    const StatusRow* row = boxRow(code, true);
    if (!row || !questionsAsked())
        return 0;
    char caption[10];
    char format[400];
    char text[800];
    loadText(row->caption, caption, sizeof caption);
    loadText(row->text, format, sizeof format);
    snprintf(text, sizeof text, format, argument);
    return MessageBoxA(owner, text, caption, row->boxType);
}

int reportStatus(HWND owner, StatusCode code, const char* argument)
{
    tellHostLine(code, argument);
    if (setup.unattended)
        return 0;
    return showBox(owner, code, argument);
}

int reportStep(const StepReport& step, const char* argument, const char* logArgument)
{
    tellHostLine(step.hostCode, argument);
    if (setup.unattended)
        return 0;
    int answer = showBox(setup.frameWindow, step.boxCode, argument);
    if (step.logText)
        addLogLine(step.logText, logArgument);
    if (step.progressStep)
        advanceProgress(step.progressStep);
    return answer;
}

StatusCode runOutcome()
{
    return outcome;
}

bool questionsAsked()
{
    return !setup.silent && !setup.passive;
}
