/* Drives a setup's install wizard through its default choices into TARGET and
 * prints the seconds from pressing Install on the ready page to the finish
 * page: the install as a user who clicks through waits for it.
 *   wizard.exe SETUP CAPTION TARGET   CAPTION: the wizard frame's title
 * Exit 0 when the wizard ended by its Finish button, 1 when a step did not
 * come in time or the setup failed. */
#include <windows.h>
#include <stdio.h>
#include "wizard_frame.h"

#define IDC_DEST_FOLDER 1024
#define IDC_READY_SUMMARY 1040
#define IDC_FINISH_TITLE 1053

static HWND shownPage(void)
{
    HWND child;
    char className[16];
    for (child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if ((GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) && GetClassNameA(child, className, sizeof className) &&
            lstrcmpA(className, "#32770") == 0)
            return child;
    return NULL;
}

/* Waits until the frame has handled everything sent before: a page shows in
 * the middle of the frame's command, and a press posted before the command
 * ended would land on the next page. */
static void settle(void)
{
    DWORD_PTR result;
    SendMessageTimeoutA(frame, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &result);
}

int main(int argc, char** argv)
{
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process;
    char command[MAX_PATH + 2];
    LARGE_INTEGER frequency, start, end;
    DWORD exitCode = 1;
    int waited;
    if (argc != 4)
        return 2;
    snprintf(command, sizeof command, "\"%s\"", argv[1]);
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return 1;
    CloseHandle(process.hThread);
    /* The splash before the wizard may carry the same title: the frame is the
     * window that shows a page. */
    for (waited = 0; waited < 120000 && !(frame && IsWindowVisible(frame) && shownPage()); waited += 10) {
        Sleep(10);
        frame = FindWindowA("#32770", argv[2]);
    }
    /* Next through the pages before the ready page, one page at a time. */
    while (waited < 120000 && !pageShown(IDC_READY_SUMMARY)) {
        HWND page = shownPage();
        if (page && IsWindowEnabled(GetDlgItem(frame, IDC_NEXT))) {
            settle();
            if (GetDlgItem(page, IDC_DEST_FOLDER))
                SendMessageA(GetDlgItem(page, IDC_DEST_FOLDER), WM_SETTEXT, 0, (LPARAM)argv[3]);
            pressNext();
            for (; waited < 120000 && shownPage() == page; waited += 10)
                Sleep(10);
        } else {
            Sleep(10);
            waited += 10;
        }
    }
    if (waited >= 120000)
        return 1;
    settle();
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    pressNext();
    for (waited = 0; waited < 3600000 && !pageShown(IDC_FINISH_TITLE) && IsWindow(frame); waited += 2)
        Sleep(2);
    QueryPerformanceCounter(&end);
    if (!pageShown(IDC_FINISH_TITLE))
        return 1;
    printf("%.3f\n", (double)(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    settle();
    pressNext();
    if (WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0)
        return 1;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hProcess);
    return exitCode == 0 ? 0 : 1;
}
