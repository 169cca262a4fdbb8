#include "report/status_report.h"
#include "app/setup_state.h"
#include "report/host_messages.h"
#include "report/progress_log.h"

namespace {

void sendToHost(StatusCode code, const char* argument)
{
    if (argument)
        sendHostFileStatus(setup.hostWindow, argument, code);
    else
        sendHostStatus(setup.hostWindow, code);
}

int showBox(HWND owner, StatusCode code, const char* argument)
{
    return argument ? showMessageWith(owner, argument, code) : showMessage(owner, code);
}

}  // namespace

int reportStatus(HWND owner, StatusCode code, const char* argument)
{
    if (setup.unattended) {
        sendToHost(code, argument);
        return 0;
    }
    return showBox(owner, code, argument);
}

int reportStep(const StepReport& step, const char* argument, const char* logArgument)
{
    if (setup.unattended) {
        sendToHost(step.hostCode, argument);
        return 0;
    }
    int answer = showBox(setup.frameWindow, step.boxCode, argument);
    if (step.logText)
        addLogLine(step.logText, logArgument);
    if (step.progressStep)
        advanceProgress(step.progressStep);
    return answer;
}
