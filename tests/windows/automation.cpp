/*
 * Drives another process's windows from the test thread. Top-level windows are found by polling,
 * their controls are read by messages with a time limit, and button commands are posted, so a
 * dialog that a press opens cannot block the test. Nearly every wait goes through waitUntil, and
 * the message box helpers build on it: wait for the box, read it, post the answer, wait until it
 * is gone. The last two helpers add gtest expectations about how a whole program ends.
 */
#include "automation.h"
#include <gtest/gtest.h>
#include "report/status_codes.h"
#include "resources/resource.h"
#include "test_support.h"

bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    // Unsigned subtraction keeps the elapsed time right when the tick count wraps: from 0xFFFFFFF0
    // to 0x10 it gives 32 ms.
    DWORD start = GetTickCount();
    for (;;) {
        // The condition is tested before the clock, so a timeout of 0 still checks once, and the
        // last sleep is followed by one more check.
        if (condition())
            return true;
        if (GetTickCount() - start >= timeoutMs)
            return false;
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
        Sleep(20);
    }
}

namespace {

struct FindRequest {
    const char* className;
    const char* caption;
    HWND found;
};

// EnumWindows callback: TRUE goes on to the next window, FALSE ends the search with the match
// stored in the request. A null class or caption skips that comparison.
BOOL CALLBACK matchTopWindow(HWND window, LPARAM parameter)
{
    FindRequest* request = reinterpret_cast<FindRequest*>(parameter);
    if (!IsWindowVisible(window))
        return TRUE;
    char text[512];
    if (request->className) {
        GetClassNameA(window, text, sizeof text);
        if (lstrcmpA(text, request->className) != 0)
            return TRUE;
    }
    if (request->caption) {
        GetWindowTextA(window, text, sizeof text);
        if (lstrcmpA(text, request->caption) != 0)
            return TRUE;
    }
    request->found = window;
    return FALSE;
}

}  // namespace

HWND findTopWindow(const char* className, const char* caption)
{
    FindRequest request = {className, caption, nullptr};
    EnumWindows(matchTopWindow, reinterpret_cast<LPARAM>(&request));
    return request.found;
}

HWND waitForWindow(const char* className, const char* caption, DWORD timeoutMs)
{
    HWND found = nullptr;
    // The lambda stores each attempt's result, so found is null after a timeout.
    waitUntil([&] { return (found = findTopWindow(className, caption)) != nullptr; }, timeoutMs);
    return found;
}

bool waitForWindowGone(HWND window, DWORD timeoutMs)
{
    // A window that is merely hidden counts as gone, as does one already destroyed.
    return waitUntil([&] { return !IsWindow(window) || !IsWindowVisible(window); }, timeoutMs);
}

HWND findChildWindow(HWND parent, const std::function<bool(HWND)>& test)
{
    // A named CALLBACK, not a lambda: the 32-bit build needs the stdcall convention.
    struct Search {
        const std::function<bool(HWND)>* test;
        HWND found;
        static BOOL CALLBACK visit(HWND child, LPARAM parameter)
        {
            // The enumeration finishes before findChildWindow returns, so pointers to its locals
            // stay valid here. Returning false after a match keeps a later child from replacing
            // it.
            Search* s = reinterpret_cast<Search*>(parameter);
            if ((*s->test)(child))
                s->found = child;
            return !s->found;
        }
    } search = {&test, nullptr};
    EnumChildWindows(parent, Search::visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// WM_GETTEXT is sent because GetWindowText does not fetch the text of a control in another
// process. The buffer starts empty, so a timeout reads as an empty string, and text beyond 4095
// characters is cut.
std::string windowText(HWND window)
{
    char text[4096] = "";
    DWORD_PTR length = 0;
    // More than 2 s: without a window manager, Wine keeps the thread that just
    // closed a message box from answering for about 2 s (measured 2.0 s).
    SendMessageTimeoutA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        5000, &length);
    return text;
}

std::string controlText(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control ? windowText(control) : std::string();
}

bool isControlVisible(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    // Tests the control's own style bit, unlike IsWindowVisible, so a control on a hidden parent
    // can still count as visible.
    return control && (GetWindowLongA(control, GWL_STYLE) & WS_VISIBLE);
}

bool isControlEnabled(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    return control && IsWindowEnabled(control);
}

void pressButton(HWND dialog, int id)
{
    // Posted to the dialog, not the button, so it arrives even when the button is disabled.
    // Sending it instead would block until a modal box opened by the command was closed.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

void setControlText(HWND dialog, int id, const char* text)
{
    DWORD_PTR result = 0;
    SendMessageTimeoutA(GetDlgItem(dialog, id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG,
                        5000, &result);
}

namespace {

BOOL CALLBACK collectBoxChild(HWND child, LPARAM parameter)
{
    MessageBoxInfo* info = reinterpret_cast<MessageBoxInfo*>(parameter);
    char className[64];
    GetClassNameA(child, className, sizeof className);
    if (lstrcmpiA(className, "Button") == 0) {
        // Hidden buttons are left out, so the list holds what a user could press.
        if (!(GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE))
            return TRUE;
        int id = GetDlgCtrlID(child);
        info->buttons.push_back(id);
        // The low four bits of a button's style hold its type, so they are compared as one value,
        // not tested as a flag.
        if ((GetWindowLongA(child, GWL_STYLE) & 0x0F) == BS_DEFPUSHBUTTON)
            info->defaultButton = id;
    } else if (lstrcmpiA(className, "Static") == 0) {
        std::string text = windowText(child);
        // Keeps the first static that has text, as a fallback for a box without the control
        // readMessageBox looks up afterwards.
        if (!text.empty() && info->text.empty())
            info->text = text;
    }
    return TRUE;
}

}  // namespace

MessageBoxInfo readMessageBox(HWND box)
{
    MessageBoxInfo info;
    info.caption = windowText(box);
    EnumChildWindows(box, collectBoxChild, reinterpret_cast<LPARAM>(&info));
    // The message text is the static with id 0xFFFF; prefer it when present.
    HWND textControl = GetDlgItem(box, 0xFFFF);
    if (textControl)
        info.text = windowText(textControl);
    return info;
}

bool answerMessageBox(const char* caption, int button, DWORD timeoutMs, MessageBoxInfo* info)
{
    // The time limit applies separately to the box appearing and to its closing, so a call can
    // take about twice timeoutMs. When no box appears, info stays untouched.
    HWND box = waitForWindow("#32770", caption, timeoutMs);
    if (!box)
        return false;
    // Give the box a moment to finish its initialisation before reading it.
    Sleep(100);
    if (info)
        *info = readMessageBox(box);
    PostMessageA(box, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), 0);
    return waitForWindowGone(box, timeoutMs);
}

void quitWizard(HWND frame, HANDLE process, DWORD timeoutMs)
{
    pressButton(frame, IDC_CANCEL);
    EXPECT_TRUE(answerMessageBox("Prompt!", IDYES, timeoutMs));
    DWORD code = 1;
    // The process handle stays open here; closing it is up to the caller.
    EXPECT_TRUE(waitProcess(process, timeoutMs, &code));
    EXPECT_EQ(code, static_cast<DWORD>(ExitCode::Cancelled));
}

void expectInitializationFailure(const std::string& commandLine)
{
    HANDLE process = startProcess(commandLine);
    ASSERT_NE(process, nullptr) << commandLine;
    MessageBoxInfo box;
    // Expectations rather than assertions from here on, so a failed check still reaches
    // CloseHandle.
    EXPECT_TRUE(answerMessageBox("Error!", IDOK, 30000, &box)) << commandLine;
    EXPECT_EQ(box.text, "Initializtion failed!");
    DWORD exitCode = 1;
    EXPECT_TRUE(waitProcess(process, 30000, &exitCode)) << commandLine;
    CloseHandle(process);
    EXPECT_EQ(exitCode, static_cast<DWORD>(ExitCode::DamagedSetup)) << commandLine;
}
