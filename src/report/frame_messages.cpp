/*
 * Ends a worker by sending the frame its final texts first and the Next press only afterwards,
 * synchronously.
 */
#include "report/frame_messages.h"
#include "app/setup_state.h"
#include "resources/resource.h"

void finishWorker(UINT title, UINT subtitle, int button)
{
    HWND frame = setup.frameWindow;
    SendMessageA(frame, WM_WIZARD_FINAL_TEXTS, MAKEWPARAM(title, subtitle), button);
    if (button == IDC_NEXT)
        SendMessageA(frame, WM_COMMAND, IDC_NEXT, 0);
}
