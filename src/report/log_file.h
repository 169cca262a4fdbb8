#pragma once
// The log file a run writes when the command line asks for one: a line with
// the local time for every status the host would hear, the exit code last.
// Each line goes to the file at once, so a run that is killed leaves its log
// up to that moment.
#include "report/status_codes.h"

// False when the file cannot be created; the run then goes on without a log.
bool openLogFile(const char* path);
// One line: the time, the code and its text (line breaks become blanks).
// Nothing when no log is open.
void logStep(StatusCode code, const char* text);
// The last line, with the exit code, and the file closed.
void closeLogFile(int exitCode);
