// setuphost: runs a setup file unattended and prints every host message it
// sends, one per line. The setup waits in each send until the message has
// been handled, so this program keeps pumping messages while it waits.
// Into a file, a pipe or the null device the lines go out in blocks: under
// Wine a write to the null device costs more than the setup's copy of a
// small file, and one write a line made an install five times as long there.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include "report/status_table.h"
#include "tool_output.h"

namespace {

const char Usage[] =
    "usage: setuphost [--json] [--times] [--quiet] [--timeout SECONDS] SETUP.exe [FOLDER]\n"
    "       setuphost --help | --version\n"
    "Options may stand anywhere.\n"
    "--json prints each message as one JSON object a line; --times adds the\n"
    "milliseconds since the start and writes when the setup ended to standard\n"
    "error; --quiet prints only the last message; --timeout ends the setup after\n"
    "SECONDS.\n"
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
    bool quiet = false;  // only the last message is printed, when the setup has ended
    bool buffered = false;  // standard output is no console: flushed at a failure and at the end
    LARGE_INTEGER start = {};
    LARGE_INTEGER frequency = {};
    DWORD thread = 0;     // the thread that pumps the host window's messages
    long long endMs = 0;  // when the setup's process ended, as the wait saw it
    unsigned messageCount = 0;
    unsigned malformedCount = 0;
    DWORD lastCode = 0;
    std::string lastText;  // the last message's text, kept for --quiet
    long long lastMs = 0;
};
HostState host;

// A wrong command line gets one line: what is wrong, and where the rest is.
int usage(const char* problem, const char* arg)
{
    fprintf(stderr, "setuphost: %s%s; setuphost --help shows the usage\n", problem, arg);
    return ExitUsage;
}

long long elapsedMs()
{
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return (now.QuadPart - host.start.QuadPart) * 1000 / host.frequency.QuadPart;
}

void printMessage(DWORD code, std::string text, long long ms)
{
    char hex[16];
    snprintf(hex, sizeof hex, "0x%05lX", static_cast<unsigned long>(code));
    if (host.json) {
        Json message;
        if (host.times)
            message["ms"] = ms;
        message["code"] = code;
        message["hex"] = hex;
        message["failure"] = isFailureStatus(code);
        message["text"] = ansiToUtf8(text.c_str());
        printJson(message, -1);
    } else {
        // One line per message: line breaks inside a text become blanks.
        for (char& c : text)
            if (c == '\r' || c == '\n')
                c = ' ';
        // One write into the stream's buffer: printf, as linked here, wrote
        // each call through to the file despite the buffer.
        std::string line = host.times ? std::to_string(ms) + " " : std::string();
        line += hex;
        line += " " + text + "\n";
        fputs(line.c_str(), stdout);
    }
    // A failure goes out at once: whoever watches the output learns of it
    // while the setup still runs.
    if (!host.buffered || isFailureStatus(code))
        fflush(stdout);
}

// Before anything goes to standard error, so that both keep their order
// where they share a file.
void flushOutput()
{
    fflush(stdout);
}

// At every end: with --quiet the one message it prints.
void printLastMessage()
{
    if (host.quiet && host.messageCount)
        printMessage(host.lastCode, host.lastText, host.lastMs);
    flushOutput();
}

LRESULT CALLBACK hostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_COPYDATA) {
        const COPYDATASTRUCT* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        DWORD code = static_cast<DWORD>(data->dwData);
        const char* text = static_cast<const char*>(data->lpData);
        size_t length = text ? strnlen(text, data->cbData) : 0;
        if (!text || data->cbData != length + 1) {
            flushOutput();
            fprintf(stderr, "setuphost: message 0x%05lX is malformed: cbData %lu for a text of %lu characters\n",
                    static_cast<unsigned long>(code), static_cast<unsigned long>(data->cbData),
                    static_cast<unsigned long>(length));
            ++host.malformedCount;
        }
        long long ms = elapsedMs();
        host.lastText.assign(text ? text : "", length);
        if (!host.quiet)
            printMessage(code, host.lastText, ms);
        ++host.messageCount;
        host.lastCode = code;
        host.lastMs = ms;
        return TRUE;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

// Posted to the pumping thread when the setup's process ends (wParam 0) or
// the time-out passes (wParam 1).
const UINT SetupEnded = WM_APP;

VOID CALLBACK setupEnded(PVOID, BOOLEAN timedOut)
{
    host.endMs = elapsedMs();
    PostThreadMessageA(host.thread, SetupEnded, timedOut ? 1 : 0, 0);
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
        } else if (strcmp(argv[i], "--quiet") == 0) {
            host.quiet = true;
        } else if (strcmp(argv[i], "--timeout") == 0) {
            if (i + 1 == argc)
                return usage("--timeout needs SECONDS after it", "");
            char* end = nullptr;
            timeoutSeconds = strtol(argv[++i], &end, 10);
            if (!*argv[i] || *end || timeoutSeconds <= 0)
                return usage("--timeout takes a whole number of seconds above 0, not ", argv[i]);
        } else if (argv[i][0] == '-' && argv[i][1] == '-') {
            return usage("unknown option ", argv[i]);
        } else if (!setupPath) {
            setupPath = argv[i];
        } else if (!folder) {
            folder = argv[i];
        } else {
            return usage("unexpected argument ", argv[i]);
        }
    }
    if (!setupPath)
        return usage("no setup file given", "");
    DWORD consoleMode;
    host.buffered = !GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &consoleMode);
    if (host.buffered)
        setvbuf(stdout, nullptr, _IOFBF, 1 << 16);

    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = hostWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "SetupHostWindow";
    RegisterClassA(&windowClass);
    HWND window = CreateWindowA("SetupHostWindow", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    if (!window) {
        fprintf(stderr, "setuphost: cannot create the host window: %s\n", systemReason().c_str());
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
        fprintf(stderr, "setuphost: cannot start %s: %s\n", setupPath, systemReason().c_str());
        return ExitUsage;
    }
    CloseHandle(process.hThread);

    // The setup's end comes in as a posted message, so that the thread waits
    // in GetMessage alone: its queue mask then stays as the last look at the
    // queue left it, instead of being set again for every message.
    host.thread = GetCurrentThreadId();
    HANDLE wait = nullptr;
    DWORD limit = timeoutSeconds ? static_cast<DWORD>(timeoutSeconds) * 1000 : INFINITE;
    bool ended = false;
    if (!RegisterWaitForSingleObject(&wait, process.hProcess, setupEnded, nullptr, limit, WT_EXECUTEONLYONCE)) {
        std::string why = systemReason();
        TerminateProcess(process.hProcess, 1);
        fprintf(stderr, "setuphost: cannot wait for %s: %s\n", setupPath, why.c_str());
        return ExitUsage;
    }
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) != -1) {
        if (!message.hwnd && message.message == SetupEnded) {
            ended = !message.wParam;
            break;
        }
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    UnregisterWaitEx(wait, INVALID_HANDLE_VALUE);
    if (!ended) {
        TerminateProcess(process.hProcess, 1);
        CloseHandle(process.hProcess);
        printLastMessage();
        fprintf(stderr, "setuphost: time-out after %ld s\n", timeoutSeconds);
        return ExitTimedOut;
    }
    pumpMessages();
    printLastMessage();
    if (host.times)
        fprintf(stderr, "setuphost: the setup ended at %lld ms\n", host.endMs);
    CloseHandle(process.hProcess);
    DestroyWindow(window);
    if (host.malformedCount)
        return ExitMalformed;
    if (host.messageCount == 0)
        return ExitNoMessages;
    if (isCompletionStatus(host.lastCode))
        return ExitCompleted;
    return isFailureStatus(host.lastCode) ? ExitFailed : ExitCutShort;
}
