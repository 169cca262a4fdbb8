// The interactive install worker against a dialog of the test: a status
// line, a progress bar and a log list, as the progress page has them, and a
// frame that takes the final texts and the Next command. Message boxes are
// answered from a third thread, as a user would.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include "app/common_controls.h"
#include "app/own_image.h"
#include "app/setup_state.h"
#include "automation.h"
#include "format/uninstall_record.h"
#include "install/install_worker.h"
#include "install_package.h"
#include "list_texts.h"
#include "report/frame_messages.h"
#include "resources/resource.h"
#include "test_support.h"

namespace {

struct LoggedLine {
    std::string text;
    int position;  // the bar's position when the line arrived
};

struct Frame {
    HWND window = nullptr;
    WNDPROC listProc = nullptr;
    std::vector<LoggedLine> lines;
    WPARAM titleId = 0;
    LPARAM subtitleId = 0;
    int nextCommands = 0;
    // Next or Cancel enabled before the frame had the final texts: a click
    // there could overtake the worker's own Next.
    bool enabledByWorker = false;
};
Frame* frame = nullptr;

LRESULT CALLBACK listProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == LB_ADDSTRING) {
        int position = static_cast<int>(SendMessageA(setup.progressBar, PBM_GETPOS, 0, 0));
        frame->lines.push_back({reinterpret_cast<const char*>(lParam), position});
    }
    return CallWindowProcA(frame->listProc, window, message, wParam, lParam);
}

LRESULT CALLBACK frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_WIZARD_FINAL_TEXTS && frame) {
        frame->titleId = LOWORD(wParam);
        frame->subtitleId = HIWORD(wParam);
        frame->enabledByWorker = IsWindowEnabled(GetDlgItem(window, IDC_NEXT)) ||
                                 IsWindowEnabled(GetDlgItem(window, IDC_CANCEL));
        // As the wizard frame does: the button to leave with is enabled here.
        EnableWindow(GetDlgItem(window, static_cast<int>(lParam)), TRUE);
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == IDC_NEXT && frame) {
        ++frame->nextCommands;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void createFrame(Frame& created)
{
    static bool registered = false;
    if (!registered) {
        initCommonControls(ICC_PROGRESS_CLASS);
        WNDCLASSA windowClass = {};
        windowClass.lpfnWndProc = frameProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        windowClass.lpszClassName = "InstallTestFrame";
        windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        RegisterClassA(&windowClass);
        registered = true;
    }
    HINSTANCE instance = GetModuleHandleA(nullptr);
    HWND window = CreateWindowA("InstallTestFrame", "Install test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 600,
                                400, nullptr, nullptr, instance, nullptr);
    auto child = [&](const char* className, DWORD style, int id, int y, int height) {
        return CreateWindowA(className, "", WS_CHILD | WS_VISIBLE | style, 10, y, 560, height, window,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
    };
    setup.progressStatus = child("STATIC", 0, IDC_PROGRESS_STATUS, 10, 20);
    setup.progressBar = child(PROGRESS_CLASSA, 0, IDC_PROGRESS_BAR, 40, 20);
    setup.logList = child("LISTBOX", WS_VSCROLL | WS_BORDER | LBS_NOINTEGRALHEIGHT, IDC_PROGRESS_LOG, 70, 60);
    child("BUTTON", WS_DISABLED, IDC_NEXT, 290, 25);
    child("BUTTON", WS_DISABLED, IDC_CANCEL, 320, 25);
    created.window = window;
    created.listProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(setup.logList, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(listProc)));
    setup.frameWindow = window;
}

struct Answer {
    const char* caption;
    int button;
};

struct WorkerRun {
    Frame frame;
    std::vector<MessageBoxInfo> boxes;
    std::string dir;
    HMODULE image = nullptr;
};

// Puts files behind a copy of a small module that becomes the running
// instance, so the worker reads its file area from a real module file.
bool prepareImage(const std::string& scratch, const std::vector<PackedEntry>& files, WorkerRun& run)
{
    std::string path = scratch + "\\image.dll";
    Bytes module;
    if (!readFileBytes(binFolder() + "install_image.dll", module))
        return false;
    uint32_t moduleSize = static_cast<uint32_t>(module.size());
    Bytes area = fileAreaBytes(files);
    module.insert(module.end(), area.begin(), area.end());
    if (!writeFileBytes(path, module))
        return false;
    run.image = LoadLibraryA(path.c_str());
    if (!run.image)
        return false;
    resetSetupState();
    // As the start-up does when it reads the package.
    if (!holdImage(path.c_str()))
        return false;
    testIdentity(setup);
    setup.instance = run.image;
    patchSlot.stubSize = moduleSize;
    setup.fileAreaOffset = static_cast<int32_t>(moduleSize);
    return true;
}

// Runs the worker thread to its end while this thread pumps the frame's
// messages; a third thread answers the boxes in order.
void runWorker(WorkerRun& run, const std::string& folder, const std::vector<Answer>& answers)
{
    copyField(setup.installDir, folder.c_str());
    frame = &run.frame;
    createFrame(run.frame);
    std::thread user([&] {
        for (const Answer& answer : answers) {
            MessageBoxInfo info;
            if (!answerMessageBox(answer.caption, answer.button, 20000, &info))
                info.caption = "(no box)";
            run.boxes.push_back(info);
        }
    });
    HANDLE worker = CreateThread(nullptr, 0, installThreadProc, nullptr, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    EXPECT_TRUE(waitProcess(worker, 60000, nullptr));
    CloseHandle(worker);
    user.join();
}

void closeRun(WorkerRun& run)
{
    DestroyWindow(run.frame.window);
    frame = nullptr;
    if (run.image)
        FreeLibrary(run.image);
    patchSlot.stubSize = 0;
}

std::string lines(const std::vector<LoggedLine>& logged)
{
    std::string text;
    for (const LoggedLine& line : logged)
        text += "[" + std::to_string(line.position) + "] " + line.text + "\n";
    return text;
}

std::vector<std::string> listItems(HWND list)
{
    std::vector<std::string> items;
    int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char text[1024] = "";
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// The file names an installed uninstaller records; empty when it cannot be read.
std::vector<std::string> recordedFileNames(const std::string& uninstaller)
{
    FILE* file = fopen(uninstaller.c_str(), "rb");
    if (!file)
        return {};
    auto record = std::make_unique<SetupData>();
    bool read = fseek(file, static_cast<long>(patchSlot.stubSize), SEEK_SET) == 0 &&
                readUninstallRecordFrom(file, nullptr, *record, nullptr, nullptr);
    fclose(file);
    return read ? fileNamesOf(record->installedFiles) : std::vector<std::string>{};
}

bool haveDisplay()
{
    char display[64];
    return GetEnvironmentVariableA("DISPLAY", display, sizeof display) != 0;
}

}  // namespace

TEST(InstallWorker, LogLinesAndProgressOfASmallPackage)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display";
    std::string scratch = freshFolder("worker-log");
    WorkerRun run;
    std::vector<PackedEntry> files = {{"a.txt", textBytes("a")},
                                      {"sub\\deeper\\b.txt", noiseBytes(10000, 5)},
                                      {"sub\\deeper\\c.txt", Bytes()}};
    ASSERT_TRUE(prepareImage(scratch, files, run));
    std::string dir = scratch + "\\Target\\";
    runWorker(run, scratch + "\\Target", {});

    std::vector<LoggedLine> expected = {
        {"Output folder: " + dir, 0},
        {"Copy file: a.txt", 10},
        {"Create folder: " + dir + "sub\\deeper\\", 11},
        {"Copy file: b.txt", 11},
        {"Copy file: c.txt", 12},
        {"Create uninstaller: " + dir + "Uninstall.exe", 13},
        {"Add registry", 23},
        {"Register components", 33},
        {"Completed", 43},
    };
    EXPECT_EQ(lines(run.frame.lines), lines(expected));
    EXPECT_EQ(SendMessageA(setup.progressBar, PBM_GETRANGE, FALSE, 0), 103);
    EXPECT_EQ(SendMessageA(setup.progressBar, PBM_GETPOS, 0, 0), 103);
    EXPECT_EQ(windowText(setup.progressStatus), "Completed");
    EXPECT_EQ(listItems(setup.logList).size(), expected.size());
    // The list scrolled so that the newest line is in view.
    EXPECT_GT(SendMessageA(setup.logList, LB_GETTOPINDEX, 0, 0), 0);
    RECT client;
    RECT last;
    GetClientRect(setup.logList, &client);
    SendMessageA(setup.logList, LB_GETITEMRECT, expected.size() - 1, reinterpret_cast<LPARAM>(&last));
    EXPECT_LE(last.bottom, client.bottom);
    EXPECT_GE(last.top, client.top);
    EXPECT_EQ(run.frame.titleId, static_cast<WPARAM>(IDS_INSTALL_DONE_TITLE));
    EXPECT_EQ(run.frame.subtitleId, static_cast<LPARAM>(IDS_INSTALL_DONE_SUBTITLE));
    EXPECT_EQ(run.frame.nextCommands, 1);
    EXPECT_FALSE(run.frame.enabledByWorker);
    EXPECT_TRUE(isControlEnabled(run.frame.window, IDC_NEXT));
    EXPECT_FALSE(isControlEnabled(run.frame.window, IDC_CANCEL));
    EXPECT_STREQ(setup.installDir, dir.c_str());
    EXPECT_EQ(setup.fileCount, 3);
    for (const PackedEntry& file : files) {
        Bytes written;
        EXPECT_TRUE(readFileBytes(dir + file.name, written) && written == file.content) << file.name;
    }
    closeRun(run);
}

namespace {

const std::string errorOpeningText(const std::string& path)
{
    return "Error opening file for writing:\n\n\"" + path +
           "\"\n\nHit abort to abort installation, retry to retry writing the file, or ignore to skip this file.";
}

}  // namespace

// A target the system refuses to create: one in a folder that is a file, and
// a path longer than 259 characters.
TEST(InstallWorker, AbortRetryIgnoreOnATargetThatCannotBeOpened)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display";
    struct Case {
        const char* name;
        std::string refusedName;
        std::string folderName;
        std::vector<Answer> answers;
        bool completes;
    };
    const std::string longName(90, 'n');
    const Case cases[] = {
        {"retry then ignore", "blocker\\bad.txt", "Target", {{"Error!", IDRETRY}, {"Error!", IDIGNORE}}, true},
        {"abort", "blocker\\bad.txt", "Target", {{"Error!", IDABORT}}, false},
        {"overlong path, ignore", "deep\\" + longName, std::string(180, 'f'), {{"Error!", IDIGNORE}}, true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scratch = freshFolder("worker-ari" + std::to_string(++index));
        WorkerRun run;
        std::vector<PackedEntry> files = {{"a.txt", textBytes("a")},
                                          {c.refusedName, textBytes("refused")},
                                          {"c.txt", textBytes("c")}};
        ASSERT_TRUE(prepareImage(scratch, files, run));
        std::string dir = scratch + "\\" + c.folderName + "\\";
        CreateDirectoryA(dir.c_str(), nullptr);
        writeFileBytes(dir + "blocker", textBytes("a file where a folder would be"));
        runWorker(run, dir, c.answers);
        std::string refusedPath = dir + c.refusedName;
        ASSERT_EQ(run.boxes.size(), c.answers.size());
        for (const MessageBoxInfo& box : run.boxes) {
            EXPECT_EQ(box.caption, "Error!");
            EXPECT_EQ(box.text, errorOpeningText(refusedPath));
            EXPECT_EQ(box.buttons, (std::vector<int>{IDABORT, IDRETRY, IDIGNORE}));
        }
        std::string bareName = c.refusedName.substr(c.refusedName.rfind('\\') + 1);
        std::vector<std::string> logged = listItems(setup.logList);
        ASSERT_GE(logged.size(), 3u);
        EXPECT_EQ(logged[1], "Copy file: a.txt");
        if (c.completes) {
            EXPECT_EQ(logged[2], "Skipped: " + bareName);
            EXPECT_EQ(logged[3], "Copy file: c.txt");
            EXPECT_EQ(logged.back(), "Completed");
            EXPECT_TRUE(fileExists(dir + "c.txt"));
            EXPECT_EQ(run.frame.titleId, static_cast<WPARAM>(IDS_INSTALL_DONE_TITLE));
            EXPECT_EQ(recordedFileNames(dir + "Uninstall.exe"), (std::vector<std::string>{"a.txt", c.refusedName, "c.txt"}))
                << "a skipped file is still recorded";
        } else {
            EXPECT_EQ(logged.back(), "Can't write: " + refusedPath);
            EXPECT_FALSE(fileExists(dir + "c.txt"));
            EXPECT_FALSE(fileExists(dir + "Uninstall.exe"));
            EXPECT_EQ(run.frame.titleId, static_cast<WPARAM>(IDS_INSTALL_ABORT_TITLE));
            EXPECT_EQ(run.frame.subtitleId, static_cast<LPARAM>(IDS_INSTALL_ABORT_SUBTITLE));
            EXPECT_EQ(run.frame.nextCommands, 0);
            EXPECT_FALSE(run.frame.enabledByWorker);
            EXPECT_TRUE(isControlEnabled(run.frame.window, IDC_CANCEL));
        }
        EXPECT_FALSE(fileExists(dir + "deep")) << "no folder is made for a refused target";
        closeRun(run);
    }
}

// Stops with its box and log line: a damaged stream, a sub-folder that
// cannot be created (with a log line longer than a line may be), a target in
// use, and an image that cannot be opened (no line: asked again on Retry).
TEST(InstallWorker, StopsWithTheirBoxAndLogLine)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display";
    const std::string longFolder(150, 'f');
    struct Case {
        const char* name;
        std::vector<PackedEntry> files;
        std::string folderName;
        // Makes the fault happen; returns a handle held open during the run.
        std::function<HANDLE(const std::string& dir, const WorkerRun& run)> prepare;
        std::vector<Answer> answers;
        std::vector<int> buttons;
        std::function<std::string(const std::string& dir)> boxText;
        std::function<std::string(const std::string& dir)> lastLine;  // empty: no line at all
    };
    auto folderFailed = [](const std::string& folder) {
        char text[1024];
        snprintf(text, sizeof text,
                 "Create folder \"%s\" failed!\n\nA filename can't have a long name, or contain any of the following "
                 "characters:\n\n  \\/:*?\"\"<>|\n\nPlease select the folder over again.",
                 folder.c_str());
        return std::string(text);
    };
    auto nothing = [](const std::string&, const WorkerRun&) { return INVALID_HANDLE_VALUE; };
    // Opened by another program without sharing the right to write.
    auto holdOpen = [](const std::string& path) {
        return CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    };
    const std::vector<Answer> ok = {{"Error!", IDOK}};
    std::vector<PackedEntry> damaged = {{"a.txt", textBytes("a")}, {"b.txt", noiseBytes(5000, 1)}};
    damaged[1].damaged = true;
    const Case cases[] = {
        {"damaged stream", damaged, "Target", nothing, ok, {IDOK},
         [](const std::string& dir) { return "Extract file\n\n\"" + dir + "b.txt\"\n\nfailed!"; },
         [](const std::string& dir) { return "Can't create: " + dir + "b.txt"; }},
        // Its parent is a file.
        {"sub-folder that cannot be created", {{"a.txt", textBytes("a")}, {"blocker\\sub\\b.txt", textBytes("b")}},
         longFolder,
         [](const std::string& dir, const WorkerRun&) {
             CreateDirectoryA(dir.c_str(), nullptr);
             writeFileBytes(dir + "blocker", textBytes("a file where a folder would be"));
             return INVALID_HANDLE_VALUE;
         },
         ok, {IDOK},
         [&](const std::string& dir) { return folderFailed(dir + "blocker\\sub\\"); },
         [&](const std::string& dir) { return folderFailed(dir + "blocker\\sub\\").substr(0, 329); }},
        {"target in use", {{"a.txt", textBytes("a")}, {"c.txt", textBytes("c")}, {"b.txt", textBytes("b")}},
         "Target",
         [&](const std::string& dir, const WorkerRun&) {
             CreateDirectoryA(dir.c_str(), nullptr);
             writeFileBytes(dir + "c.txt", textBytes("old"));
             return holdOpen(dir + "c.txt");
         },
         ok, {IDOK},
         [](const std::string& dir) {
             return "Can't open file\n\n\"" + dir + "c.txt\"\n\nMaybe the file is currently in use. Close this "
                    "application and retry.";
         },
         [](const std::string& dir) { return "Can't write: " + dir + "c.txt"; }},
        // The start-up holds the image from its first read, so once held it
        // always opens: what is left is a run whose image is not held.
        {"image that cannot be opened, Retry then Cancel", {{"a.txt", textBytes("a")}, {"b.txt", textBytes("b")}},
         "Target",
         [&](const std::string&, const WorkerRun&) {
             releaseImage();
             return INVALID_HANDLE_VALUE;
         },
         {{"Error!", IDRETRY}, {"Error!", IDCANCEL}}, {IDRETRY, IDCANCEL},
         [](const std::string&) {
             return std::string("Can't find the file(or one of its components)!\n\nPlease confirm whether the file "
                                "path or name are correct.");
         },
         [](const std::string&) { return std::string(); }},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scratch = freshFolder("worker-stop" + std::to_string(++index));
        WorkerRun run;
        ASSERT_TRUE(prepareImage(scratch, c.files, run));
        std::string dir = scratch + "\\" + c.folderName + "\\";
        HANDLE held = c.prepare(dir, run);
        runWorker(run, dir, c.answers);
        if (held != INVALID_HANDLE_VALUE)
            CloseHandle(held);
        ASSERT_EQ(run.boxes.size(), c.answers.size());
        for (const MessageBoxInfo& box : run.boxes) {
            EXPECT_EQ(box.caption, "Error!");
            EXPECT_EQ(box.text, c.boxText(dir));
            EXPECT_EQ(box.buttons, c.buttons);
        }
        std::vector<std::string> logged = listItems(setup.logList);
        std::string lastLine = c.lastLine(dir);
        if (lastLine.empty()) {
            EXPECT_TRUE(logged.empty()) << logged.front();
        } else {
            ASSERT_FALSE(logged.empty());
            EXPECT_EQ(logged.back(), lastLine);
            EXPECT_LE(logged.back().size(), 329u);
        }
        EXPECT_FALSE(fileExists(dir + "b.txt"));
        EXPECT_FALSE(fileExists(dir + "Uninstall.exe"));
        EXPECT_EQ(run.frame.titleId, static_cast<WPARAM>(IDS_INSTALL_ABORT_TITLE));
        closeRun(run);
    }
}

// The start-up refuses a package with an unsafe name before the wizard shows;
// an entry that is unsafe when the worker reaches it (as if the file had
// changed since that check) stops the install there: nothing is written
// outside the folder, nothing after it, and no uninstaller.
TEST(InstallWorker, AnUnsafeNameIsRefusedWhereItIsInstalled)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display";
    const char* const names[] = {"..\\escaped.txt", "sub\\..\\..\\escaped.txt", "C:\\tests\\escaped.txt",
                                 "\\tests\\escaped.txt", "NUL.txt"};
    int index = 0;
    for (const char* name : names) {
        SCOPED_TRACE(name);
        std::string scratch = freshFolder("worker-unsafe" + std::to_string(++index));
        WorkerRun run;
        std::vector<PackedEntry> files = {{"a.txt", textBytes("a")}, {name, textBytes("x")}, {"b.txt", textBytes("b")}};
        ASSERT_TRUE(prepareImage(scratch, files, run));
        std::string dir = scratch + "\\Target\\";
        runWorker(run, dir, {});
        EXPECT_TRUE(run.boxes.empty());
        std::vector<std::string> logged = listItems(setup.logList);
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(logged.back(), "Copy file: a.txt");
        EXPECT_FALSE(fileExists(scratch + "\\escaped.txt"));
        EXPECT_FALSE(fileExists("C:\\tests\\escaped.txt"));
        EXPECT_FALSE(fileExists(dir + "sub"));
        EXPECT_FALSE(fileExists(dir + "b.txt"));
        EXPECT_FALSE(fileExists(dir + "Uninstall.exe"));
        EXPECT_EQ(run.frame.titleId, static_cast<WPARAM>(IDS_INSTALL_ABORT_TITLE));
        closeRun(run);
    }
}

// A target the worker made new but could not turn into a stream (here: the
// program has no stream left for it, nor for the fallback's open) is
// abandoned; skipped, it leaves no empty file behind.
TEST(InstallWorker, AnAbandonedNewTargetLeavesNoEmptyFile)
{
    if (!haveDisplay())
        GTEST_SKIP() << "needs a display";
    std::string scratch = freshFolder("worker-abandoned");
    WorkerRun run;
    ASSERT_TRUE(prepareImage(scratch, {{"a.txt", textBytes("a")}, {"sub\\b.txt", textBytes("b")}}, run));
    std::string dir = scratch + "\\Target\\";
    // Every stream taken but one, which the worker's image takes.
    std::vector<FILE*> taken;
    for (FILE* stream; (stream = fopen("NUL", "rb")) != nullptr;)
        taken.push_back(stream);
    ASSERT_FALSE(taken.empty());
    fclose(taken.back());
    taken.pop_back();
    runWorker(run, dir, {{"Error!", IDIGNORE}, {"Error!", IDIGNORE}});
    for (FILE* stream : taken)
        fclose(stream);
    ASSERT_EQ(run.boxes.size(), 2u);
    EXPECT_EQ(run.boxes[0].text, errorOpeningText(dir + "a.txt"));
    EXPECT_EQ(run.boxes[1].text, errorOpeningText(dir + "sub\\b.txt"));
    EXPECT_FALSE(fileExists(dir + "a.txt"));
    EXPECT_FALSE(fileExists(dir + "sub\\b.txt"));
    closeRun(run);
}
