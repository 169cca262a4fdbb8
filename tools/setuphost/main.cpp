// setuphost: runs a setup file unattended and prints every host message it
// sends, one per line. The setup waits in each send until the message has
// been handled, so this program keeps pumping messages while it waits.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "tool_output.h"

namespace {

const char Usage[] =
    "usage: setuphost [--json] [--times] [--timeout SECONDS] SETUP.exe [FOLDER]\n"
    "       setuphost --help | --version\n"
    "Options may stand anywhere.\n"
    "--json prints each message as one JSON object a line; --times adds the\n"
    "milliseconds since the start; --timeout ends the setup after SECONDS.\n"
    "\n"
    "exit codes: 0 the last message was Completed; 1 it was a failure;\n"
    "            2 no message; 3 time-out; 4 the setup ended after any other message;\n"
    "            5 wrong command line or the setup could not be started;\n"
    "            6 a message's size did not count its text and one NUL\n";

enum ExitCode {
    ExitCompleted = 0,
    ExitFailed = 1,
    ExitNoMessages = 2,
    ExitTimedOut = 3,
    ExitCutShort = 4,  // the setup ended after a message that was neither failure nor completion
    ExitUsage = 5,
    ExitMalformed = 6,  // a message's size did not count its text and one terminating NUL
};

struct HostState {
    bool json = false;
    bool times = false;  // each line starts with the milliseconds since the setup was started
    LARGE_INTEGER start = {};
    LARGE_INTEGER frequency = {};
    unsigned messageCount = 0;
    unsigned malformedCount = 0;
    DWORD lastCode = 0;
};
HostState host;

bool isFailure(DWORD code)
{
    return ((code >> 8) & 0xFF) == 1;
}

long long elapsedMs()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (now.QuadPart - host.start.QuadPart) * 1000 / host.frequency.QuadPart;
}

void printMessage(DWORD code, const char* data, DWORD size)
{
    size_t length = data ? strnlen(data, size) : 0;
    std::string text(data ? data : "", length);
    if (host.json) {
        Json message;
        if (host.times)
            message["ms"] = elapsedMs();
        char hex[16];
        snprintf(hex, sizeof hex, "0x%05lX", static_cast<unsigned long>(code));
        message["code"] = code;
        message["hex"] = hex;
        message["failure"] = isFailure(code);
        message["text"] = ansiToUtf8(text.c_str());
        printJson(message, -1);
    } else {
        // One line per message: line breaks inside a text become blanks.
        for (char& c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        if (host.times)
            printf("%lld ", elapsedMs());
        printf("0x%05lX %s\n", static_cast<unsigned long>(code), text.c_str());
    }
    fflush(stdout);
}

LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        DWORD code = static_cast<DWORD>(data->dwData);
        const char* text = static_cast<const char*>(data->lpData);
        size_t length = text ? strnlen(text, data->cbData) : 0;
        if (!text || data->cbData != length + 1) {
            fprintf(stderr, "setuphost: message 0x%05lX is malformed: cbData %lu for a text of %lu characters\n",
                    static_cast<unsigned long>(code), static_cast<unsigned long>(data->cbData),
                    static_cast<unsigned long>(length));
            ++host.malformedCount;
        }
        printMessage(code, text, data->cbData);
        ++host.messageCount;
        host.lastCode = code;
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void pumpMessages()
{
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const char* setupPath = nullptr;
    const char* folder = nullptr;
    long timeoutSeconds = 0;
    if (printedVersion("setuphost", argc, argv))
        return ExitCompleted;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--help") == 0) {
            fputs(Usage, stdout);
            return ExitCompleted;
        }
    }
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--json") == 0) {
            host.json = true;
        } else if (strcmp(argv[i], "--times") == 0) {
            host.times = true;
        } else if (strcmp(argv[i], "--timeout") == 0 && i + 1 < argc) {
            char* end = nullptr;
            timeoutSeconds = strtol(argv[++i], &end, 10);
            if (*end || timeoutSeconds <= 0) {
                fputs(Usage, stderr);
                return ExitUsage;
            }
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            fputs(Usage, stderr);
            return ExitUsage;
        } else if (!setupPath) {
            setupPath = argv[i];
        } else if (!folder) {
            folder = argv[i];
        } else {
            fputs(Usage, stderr);
            return ExitUsage;
        }
    }
    if (!setupPath) {
        fputs(Usage, stderr);
        return ExitUsage;
    }

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "SetupHostWindow";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("SetupHostWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (!window) {
        fprintf(stderr, "setuphost: cannot create the host window\n");
        return ExitUsage;
    }

    // "-d", an argument the setup does not read, the window handle, and with
    // a folder a second unread argument and the folder as the fifth.
    long long handle = static_cast<long long>(reinterpret_cast<INT_PTR>(window));
    std::string commandLine = "\"" + std::string(setupPath) + "\" -d host " + std::to_string(handle);
    if (folder)
        commandLine += " folder \"" + std::string(folder) + "\"";
    QueryPerformanceFrequency(&host.frequency);
    QueryPerformanceCounter(&host.start);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        fprintf(stderr, "setuphost: cannot start %s (error %lu)\n", setupPath,
                static_cast<unsigned long>(GetLastError()));
        return ExitUsage;
    }
    CloseHandle(process.hThread);

    DWORD start = GetTickCount();
    bool ended = false;
    while (!ended) {
        DWORD wait = 100;
        if (timeoutSeconds) {
            DWORD elapsed = GetTickCount() - start;
            DWORD limit = static_cast<DWORD>(timeoutSeconds) * 1000;
            if (elapsed >= limit)
                break;
            if (limit - elapsed < wait)
                wait = limit - elapsed;
        }
        DWORD result = MsgWaitForMultipleObjects(1, &process.hProcess, FALSE, wait, QS_ALLINPUT | QS_SENDMESSAGE);
        pumpMessages();
        ended = result == WAIT_OBJECT_0;
    }
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        fprintf(stderr, "setuphost: time-out after %ld s\n", timeoutSeconds);
        return ExitTimedOut;
    }
    pumpMessages();
    CloseHandle(process.hProcess);
    DestroyWindow(window);
    if (host.malformedCount)
        return ExitMalformed;
    if (host.messageCount == 0)
        return ExitNoMessages;
    if (host.lastCode == 0)
        return ExitCompleted;
    return isFailure(host.lastCode) ? ExitFailed : ExitCutShort;
}
