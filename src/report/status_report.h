#pragma once
// The one place that decides where a status goes: to the host window in the
// unattended run, to a message box or the progress page's log otherwise.
#include <windows.h>
#include "report/status_codes.h"

// Every code told, whatever the mode, also goes to the log file (when the
// host would hear it) and counts toward the run's outcome.

// Shows the message box of a code (none in the silent and passive runs); 0 (nothing shown) when the code has no box.
int showMessage(HWND owner, StatusCode code);
// Same for the codes whose text is a format taking one string argument.
int showMessageWith(HWND owner, const char* argument, StatusCode code);

// Tells one status, with its argument (a path or name, or none): sent to the
// host when the run is unattended (and has one), shown as the code's box
// owned by owner otherwise. A code the host or the box table does not know goes nowhere.
// Returns the box's answer, 0 when no box was shown.
int reportStatus(HWND owner, StatusCode code, const char* argument = nullptr);

// How a worker's step is told: the host hears hostCode; an interactive run
// shows boxCode's box (if it has one), adds logText as a log line (0: none)
// and moves the progress bar by progressStep.
struct StepReport {
    StatusCode boxCode;
    UINT logText;
    int progressStep;
    StatusCode hostCode;
};

// Tells one step; argument goes to the host and the box, logArgument into the
// log line. Returns the box's answer, 0 when no box was shown.
int reportStep(const StepReport& step, const char* argument, const char* logArgument);

// The last code told that ends a run (a failure with an exit code, a
// refused question, the completion); Status::None when none was.
StatusCode runOutcome();

// False in the silent and passive runs, which show no box: a question there
// gets 0 for its answer, and one without a safe default is a refusal.
bool questionsAsked();
