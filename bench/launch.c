/* Starts a program and prints the seconds from just before its creation to
 * its exit, as setuphost --times stamps our setup's end: both setups are
 * timed by the same clock from the same point, without Wine's own start.
 *   launch.exe "PROGRAM ARGUMENTS"   the whole command line, one argument
 * Exit: the program's exit code, 255 when it could not be started. */
#include <windows.h>
#include <stdio.h>

int main(int argc, char** argv)
{
    LARGE_INTEGER frequency, start, end;
    STARTUPINFOA startup = {sizeof startup};
    PROCESS_INFORMATION process;
    DWORD exitCode = 255;
    if (argc != 2)
        return 255;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    if (!CreateProcessA(NULL, argv[1], NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process))
        return 255;
    WaitForSingleObject(process.hProcess, INFINITE);
    QueryPerformanceCounter(&end);
    GetExitCodeProcess(process.hProcess, &exitCode);
    printf("%.3f\n", (double)(end.QuadPart - start.QuadPart) / frequency.QuadPart);
    return (int)exitCode;
}
