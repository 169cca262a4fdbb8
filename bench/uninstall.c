/* Drives an installed product's uninstall wizard through its default choice
 * (the recorded files only) and prints the seconds from pressing Next on the
 * uninstall page to the finish page, the uninstall's own work.
 *   uninstall.exe UNINSTALLER CAPTION   CAPTION: the wizard frame's title
 * Exit 0 when the wizard ended and the uninstaller, which waits for it, ended
 * with success; 1 when a step did not come in time or the uninstaller failed. */
#include <windows.h>
#include <stdio.h>
#include <string.h>
#include "wizard_frame.h"

#define IDC_UNINST_FOLDER 1044

/* Next is enabled and, unless text is null, reads text. */
static int nextReads(const char* text)
{
    char shown[64] = "";
    GetWindowTextA(GetDlgItem(frame, IDC_NEXT), shown, sizeof shown);
    return (!text || strcmp(shown, text) == 0) && IsWindowEnabled(GetDlgItem(frame, IDC_NEXT));
}

int main(int argc, char** argv)
{
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process;
    char command[MAX_PATH + 2];
    LARGE_INTEGER frequency, start, end;
    int waited;
    DWORD code = 1;
    if (argc != 3)
        return 2;
    snprintf(command, sizeof command, "\"%s\"", argv[1]);
    if (!CreateProcessA(NULL, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return 1;
    /* The uninstaller hands over to its copy in the temporary folder and waits for it. */
    CloseHandle(process.hThread);
    for (waited = 0; waited < 60000 && !(frame && pageShown(IDC_UNINST_FOLDER) && nextReads(NULL)); waited += 10) {
        Sleep(10);
        if (!frame)
            frame = FindWindowA(NULL, argv[2]);
    }
    if (waited >= 60000)
        return 1;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    pressNext();
    for (waited = 0; waited < 3600000 && !nextReads("&Finish"); waited += 2)
        Sleep(2);
    QueryPerformanceCounter(&end);
    if (waited >= 3600000)
        return 1;
    printf("%.3f\n", (double)(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    pressNext();
    for (waited = 0; waited < 60000 && IsWindow(frame); waited += 10)
        Sleep(10);
    if (IsWindow(frame) || WaitForSingleObject(process.hProcess, 60000) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(process.hProcess, &code) || code != 0)
        return 1;
    CloseHandle(process.hProcess);
    return 0;
}
