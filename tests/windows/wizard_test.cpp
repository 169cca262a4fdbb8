// The wizard's pages in this process: sizes, the summary, the destination
// checks, the program group search, the uninstall choices and the progress log.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <cstring>
#include <string>
#include <thread>
#include "app/common_controls.h"
#include "app/entry.h"
#include "app/screen_scale.h"
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "automation.h"
#include "install/install_worker.h"
#include "report/frame_messages.h"
#include "report/progress_log.h"
#include "resources/resource.h"
#include "test_support.h"
#include "wizard/destination_page.h"
#include "wizard/ready_page.h"
#include "wizard/tasks_page.h"
#include "wizard/wizard_frame.h"

namespace {

// A stand-in for the frame: a hidden pop-up with a Next button, the parent of
// one page created from its template with its own procedure.
struct PageHost {
    HWND frame = nullptr;
    HWND next = nullptr;
    HWND page = nullptr;

    explicit PageHost(int pageId, UINT templateId)
    {
        frame = CreateWindowA("STATIC", "frame", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
        next = CreateWindowA("BUTTON", "Next", WS_CHILD, 0, 0, 50, 14, frame,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_NEXT)), nullptr, nullptr);
        setup.frameWindow = frame;
        page = CreateDialogParamA(setup.instance, MAKEINTRESOURCEA(templateId), frame, pageProcedure(pageId), 0);
    }
    ~PageHost()
    {
        DestroyWindow(frame);
        setup.frameWindow = nullptr;
    }
    bool nextEnabled() const { return IsWindowEnabled(next) != FALSE; }
};

std::string selectedName(HWND list)
{
    LRESULT selected = SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (selected == LB_ERR)
        return "";
    char name[64] = "";
    SendMessageA(list, LB_GETTEXT, selected, reinterpret_cast<LPARAM>(name));
    return name;
}

std::string classOf(HWND window)
{
    char name[64] = "";
    GetClassNameA(window, name, sizeof name);
    return name;
}

void addGroup(const char* name)
{
    GroupEntry* entry = appendNode(setup.existingGroups);
    copyField(entry->name, name);
}

}  // namespace

TEST(WizardUnits, FormatSizeTable)
{
    const struct {
        int64_t bytes;
        const char* text;
    } cases[] = {
        {0, "0.0KB"},
        {500, "0.0KB"},
        {1023, "0.0KB"},
        {1024, "1.0KB"},
        {1536, "1.5KB"},
        {1048575, "1024.0KB"},
        {1048576, "1.0MB"},
        {5 * 1048576 + 104858, "5.1MB"},
        {1073741823, "1024.0MB"},
        {1073741824, "1.0GB"},
        {3221225472LL, "3.0GB"},
        {2147483647, "2.0GB"},
        {-1, "-0.0GB"},
        {-3221225472LL, "-3.0GB"},
    };
    for (const auto& c : cases) {
        char text[SizeTextWidth];
        formatSize(c.bytes, text);
        EXPECT_STREQ(text, c.text) << c.bytes;
    }
}

TEST(WizardUnits, ComposeSummaryTable)
{
    const std::string folder259 = "C:\\" + std::string(256, 'f');
    const std::string group39(39, 'g');
    const struct {
        std::string folder;
        bool group, startMenu, desktop, quickLaunch;
        std::string expected;
    } cases[] = {
        {"C:\\Program Files\\Vorlix", false, false, false, false,
         "Destination location:\r\nC:\\Program Files\\Vorlix"},
        {"C:\\Vorlix", true, false, false, false,
         "Destination location:\r\nC:\\Vorlix\r\n\r\nProgram Manager Group:\r\n    Classroom"},
        {"C:\\Vorlix", false, false, true, false,
         "Destination location:\r\nC:\\Vorlix\r\n\r\nAdditional tasks:\r\n    Create a Desktop icon\r\n    "},
        {"C:\\Vorlix", true, true, false, true,
         "Destination location:\r\nC:\\Vorlix\r\n\r\nProgram Manager Group:\r\n    Classroom\r\n\r\nAdditional "
         "tasks:\r\n    Create a Start Menu icon\r\n    Create a Quick Launch icon\r\n"},
    };
    for (const auto& c : cases) {
        resetSetupState();
        copyField(setup.installDir, c.folder.c_str());
        copyField(setup.programGroup, "Classroom");
        setup.createGroupLinks = c.group;
        setup.createStartMenuLinks = c.startMenu;
        setup.createDesktopLinks = c.desktop;
        setup.createQuickLaunchLinks = c.quickLaunch;
        char summary[SummaryWidth];
        composeSummary(summary);
        EXPECT_EQ(std::string(summary), c.expected);
    }

    // The longest summary fills 466 of the 500 bytes.
    resetSetupState();
    copyField(setup.installDir, folder259.c_str());
    copyField(setup.programGroup, group39.c_str());
    setup.createGroupLinks = setup.createStartMenuLinks = setup.createDesktopLinks = setup.createQuickLaunchLinks = 1;
    char summary[SummaryWidth];
    composeSummary(summary);
    EXPECT_EQ(strlen(summary) + 1, 466u);
    EXPECT_NE(std::string(summary).find(group39 + "\r\n\r\nAdditional tasks:"), std::string::npos);
}

TEST(WizardUnits, ValidateDestinationCases)
{
    resetSetupState();
    copyField(setup.productName, "Vorlix Test");
    copyField(setup.productVersion, "2.1.7");
    setup.requiredSpace = 1 << 20;
    copyField(setup.installDir, "C:\\Program Files\\Vorlix Test");
    PageHost host(DestinationPage, IDD_DESTINATION);
    ASSERT_TRUE(host.page);
    EXPECT_EQ(controlText(host.page, IDC_DEST_FOLDER), "C:\\Program Files\\Vorlix Test");
    EXPECT_EQ(controlText(host.page, IDC_DEST_REQUIRED), "Space required: 1.0MB");
    EXPECT_TRUE(host.nextEnabled());

    const std::string free = "Space available: ";
    const struct {
        std::string path;
        bool accepted;
        bool spaceShown;
    } cases[] = {
        {"C:\\Program Files\\Vorlix Test", true, true},
        {"C:\\Vorlix", true, true},
        {"Z:\\tmp\\vorlix", true, true},
        {"C:\\", false, true},  // a bare root: free space shown, Next refused
        {"C:", false, true},
        {"C:\\\\Vorlix", false, true},  // doubled backslash after the root
        {"Q:\\Vorlix", false, false},   // a drive the system does not know
        {"Q:\\", false, false},
        {"Vorlix\\Folder", false, false},
        {"", false, false},
        {"C:\\" + std::string(254, 'a'), true, true},  // 257 characters: judged by the other rules
    };
    for (const auto& c : cases) {
        setControlText(host.page, IDC_DEST_FOLDER, c.path.c_str());
        SCOPED_TRACE(c.path);
        EXPECT_EQ(std::string(setup.installDir), c.path);
        EXPECT_EQ(validateDestination(c.path.c_str()), c.accepted);
        EXPECT_EQ(host.nextEnabled(), c.accepted);
        std::string line = controlText(host.page, IDC_DEST_AVAILABLE);
        if (c.spaceShown) {
            EXPECT_EQ(line.compare(0, free.size(), free), 0) << line;
            EXPECT_GT(line.size(), free.size());
        } else {
            EXPECT_EQ(line, "");
        }
    }

    // Not enough space: the free space is not shown and Next is refused.
    setup.requiredSpace = 0x7FFFFFFF;
    int64_t freeOnC = freeBytes("C:\\");
    ASSERT_GT(freeOnC, 0);
    if (freeOnC <= setup.requiredSpace) {
        EXPECT_FALSE(validateDestination("C:\\Vorlix"));
        EXPECT_EQ(controlText(host.page, IDC_DEST_AVAILABLE), "");
    }
    EXPECT_EQ(freeBytes("Q:\\"), -1);
    setup.requiredSpace = 1 << 20;

    // 258 characters: box 0x40104 at each change, Next refused.
    std::string tooLong = "C:\\" + std::string(255, 'a');
    MessageBoxInfo box;
    std::thread answer([&] { answerMessageBox("Warning!", IDOK, 20000, &box); });
    setControlText(host.page, IDC_DEST_FOLDER, tooLong.c_str());
    answer.join();
    EXPECT_EQ(box.text, "Install Path is too long!\n\nCan't create folder, please input it again.");
    EXPECT_EQ(box.buttons, std::vector<int>{IDOK});
    EXPECT_FALSE(host.nextEnabled());
    EXPECT_EQ(controlText(host.page, IDC_DEST_AVAILABLE), "");
}

TEST(WizardUnits, ProgramGroupFollowsTheTyping)
{
    resetSetupState();
    copyField(setup.programGroup, "Vorlix Test Group");
    for (const char* name : {"Zeta Tools", "Accessories", "Zebra Suite", "Games"})
        addGroup(name);
    PageHost host(ProgramGroupPage, IDD_PROGRAMGROUP);
    ASSERT_TRUE(host.page);
    HWND list = GetDlgItem(host.page, IDC_GROUP_LIST);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(controlText(host.page, IDC_GROUP_NAME), "Vorlix Test Group");
    EXPECT_EQ(selectedName(list), "") << "the page's own update searches nothing";

    const struct {
        const char* typed;
        const char* selected;
    } cases[] = {
        {"ze", "Zebra Suite"}, {"ZET", "Zeta Tools"}, {"g", "Games"}, {"Vorlix", ""}, {"zebra suite", "Zebra Suite"},
    };
    for (const auto& c : cases) {
        setControlText(host.page, IDC_GROUP_NAME, c.typed);
        EXPECT_STREQ(setup.programGroup, c.typed);
        EXPECT_EQ(selectedName(list), c.selected) << c.typed;
    }

    // A pick from the list becomes the field's text and the group.
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    SendMessageA(host.page, WM_COMMAND, MAKEWPARAM(IDC_GROUP_LIST, LBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    EXPECT_EQ(controlText(host.page, IDC_GROUP_NAME), "Accessories");
    EXPECT_STREQ(setup.programGroup, "Accessories");
    EXPECT_EQ(selectedName(list), "Accessories");
    // The next keystroke searches again.
    setControlText(host.page, IDC_GROUP_NAME, "Accessoriesx");
    EXPECT_EQ(selectedName(list), "");
}

TEST(WizardUnits, TasksFollowTheShortcutListsAndTheBoxes)
{
    resetSetupState();
    setup.createStartMenuLinks = 1;
    setup.createQuickLaunchLinks = 1;
    // The template holds an IP address control.
    initCommonControls(ICC_INTERNET_CLASSES);
    PageHost host(TasksPage, IDD_TASKS);
    ASSERT_TRUE(host.page);
    EXPECT_EQ(IsDlgButtonChecked(host.page, IDC_TASK_STARTMENU), BST_CHECKED);
    EXPECT_TRUE(isControlEnabled(host.page, IDC_TASK_STARTMENU));
    EXPECT_EQ(IsDlgButtonChecked(host.page, IDC_TASK_DESKTOP), BST_UNCHECKED);
    EXPECT_FALSE(isControlEnabled(host.page, IDC_TASK_DESKTOP));
    EXPECT_FALSE(isControlVisible(host.page, IDC_SERVER_ADDRESS));
    EXPECT_FALSE(isControlVisible(host.page, IDC_SERVER_LABEL));
    EXPECT_EQ(controlText(host.page, IDC_TASK_QUICKLAUNCH), "Create a &Quick Launch icon");

    SendDlgItemMessageA(host.page, IDC_TASK_STARTMENU, BM_CLICK, 0, 0);
    EXPECT_EQ(setup.createStartMenuLinks, 0);
    SendDlgItemMessageA(host.page, IDC_TASK_STARTMENU, BM_CLICK, 0, 0);
    EXPECT_EQ(setup.createStartMenuLinks, 1);
    EXPECT_FALSE(readServerAddress());
    SetDlgItemTextA(host.page, IDC_SERVER_ADDRESS, "   ");
    EXPECT_TRUE(readServerAddress());
    EXPECT_STREQ(setup.serverAddress, "   ");
}

TEST(WizardUnits, UninstallChoicesAndTheirDescriptions)
{
    const char partly[] = "Delete Partly Model: Only delete the main program, will keep the useful files.";
    const char all[] = "Delete All Model: Will delete all files in the folder, it is unable to resume after deleting!";
    resetSetupState();
    copyField(setup.productName, "Vorlix Test");
    copyField(setup.productVersion, "2.1.7");
    copyField(setup.installDir, "C:\\tests\\Vorlix Test");
    {
        PageHost host(UninstallPage, IDD_UNINSTALL);
        ASSERT_TRUE(host.page);
        EXPECT_EQ(controlText(host.page, IDC_UNINST_FOLDER), "C:\\tests\\Vorlix Test");
        EXPECT_EQ(controlText(host.page, IDC_UNINST_TEXT),
                  "This wizard will uninstall Vorlix Test 2.1.7 from your computer. Click Uninstall to start the "
                  "uninstallation.");
        EXPECT_EQ(IsDlgButtonChecked(host.page, IDC_UNINST_PARTLY), BST_CHECKED);
        EXPECT_EQ(controlText(host.page, IDC_UNINST_DESCR), partly);
        EXPECT_EQ(setup.deleteAll, 0);
        EXPECT_TRUE(isControlEnabled(host.page, IDC_UNINST_ALL));

        SendDlgItemMessageA(host.page, IDC_UNINST_ALL, BM_CLICK, 0, 0);
        EXPECT_EQ(setup.deleteAll, 1);
        EXPECT_EQ(controlText(host.page, IDC_UNINST_DESCR), all);
        SendDlgItemMessageA(host.page, IDC_UNINST_PARTLY, BM_CLICK, 0, 0);
        EXPECT_EQ(setup.deleteAll, 0);
        EXPECT_EQ(controlText(host.page, IDC_UNINST_DESCR), partly);
    }

    // A folder whose whole deletion would take more than the product.
    for (const char* folder : {"C:\\", "C:\\windows", "C:\\Program Files"}) {
        resetSetupState();
        copyField(setup.installDir, folder);
        PageHost host(UninstallPage, IDD_UNINSTALL);
        EXPECT_FALSE(isControlEnabled(host.page, IDC_UNINST_ALL)) << folder;
        EXPECT_EQ(IsDlgButtonChecked(host.page, IDC_UNINST_PARTLY), BST_CHECKED);
        EXPECT_EQ(setup.deleteAll, 0);
    }
}

TEST(WizardUnits, ProgressLogFillsBehindShowDetails)
{
    resetSetupState();
    initCommonControls(ICC_PROGRESS_CLASS);
    PageHost host(ProgressPage, IDD_PROGRESS);
    ASSERT_TRUE(host.page);
    EXPECT_EQ(setup.progressBar, GetDlgItem(host.page, IDC_PROGRESS_BAR));
    EXPECT_EQ(setup.progressStatus, GetDlgItem(host.page, IDC_PROGRESS_STATUS));
    EXPECT_EQ(setup.detailsButton, GetDlgItem(host.page, IDC_PROGRESS_DETAILS));
    EXPECT_EQ(setup.logList, GetDlgItem(host.page, IDC_PROGRESS_LOG));
    EXPECT_EQ(windowText(setup.detailsButton), "Show &details");
    EXPECT_TRUE(isControlVisible(host.page, IDC_PROGRESS_DETAILS));
    EXPECT_FALSE(isControlVisible(host.page, IDC_PROGRESS_LOG));

    // Lines added while the list is hidden are all there once it shows, the newest in view.
    for (int i = 0; i < 30; ++i)
        addLogLine(IDS_COPY_FILE, ("file" + std::to_string(i) + ".txt").c_str());
    EXPECT_EQ(windowText(setup.progressStatus), "Copy file: file29.txt");
    SendDlgItemMessageA(host.page, IDC_PROGRESS_DETAILS, BM_CLICK, 0, 0);
    EXPECT_FALSE(isControlVisible(host.page, IDC_PROGRESS_DETAILS));
    EXPECT_TRUE(isControlVisible(host.page, IDC_PROGRESS_LOG));
    EXPECT_EQ(SendMessageA(setup.logList, LB_GETCOUNT, 0, 0), 30);
    RECT client;
    GetClientRect(setup.logList, &client);
    LRESULT height = SendMessageA(setup.logList, LB_GETITEMHEIGHT, 0, 0);
    LRESULT top = SendMessageA(setup.logList, LB_GETTOPINDEX, 0, 0);
    EXPECT_GE(top + client.bottom / height, 29) << "the last line is in view";
}

namespace {

struct Activation {
    int pageId;
    const char* title;
    const char* subtitle;
    bool backShown;
    const char* next;
    bool nextEnabled;
    int focus;  // control of the page with the focus, 0: none asked for
};

void expectActivation(HWND frame, const Activation& a)
{
    SCOPED_TRACE(a.title);
    EXPECT_EQ(wizard.pageTable[wizard.currentPage].pageId, a.pageId);
    EXPECT_TRUE(GetWindowLongA(wizard.pageTable[wizard.currentPage].window, GWL_STYLE) & WS_VISIBLE);
    EXPECT_STREQ(setup.headerTitle, a.title);
    EXPECT_EQ(std::string(setup.headerSubtitle).substr(0, strlen(a.subtitle)), a.subtitle);
    EXPECT_EQ(isControlVisible(frame, IDC_BACK), a.backShown);
    EXPECT_EQ(controlText(frame, IDC_NEXT), a.next);
    EXPECT_EQ(isControlEnabled(frame, IDC_NEXT), a.nextEnabled);
    if (a.focus) {
        EXPECT_EQ(GetFocus(), GetDlgItem(wizard.pageTable[wizard.currentPage].window, a.focus));
    }
}

void pressFrame(HWND frame, int id)
{
    // As a click does: the button's window in lParam.
    SendMessageA(frame, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(frame, id)));
}

void testProduct()
{
    resetSetupState();
    copyField(setup.productName, "Vorlix Test");
    copyField(setup.productVersion, "2.1.7");
    copyField(setup.installDir, "C:\\tests\\Frame Target");
    copyField(setup.licenseText, "License text of the test.");
    copyField(setup.programGroup, "Vorlix Test Group");
    setup.requiredSpace = 1 << 20;
    setup.createGroupLinks = 1;
}

}  // namespace

TEST(WizardUnits, FrameActivatesEveryInputPageWithItsHeaderButtonsAndFocus)
{
    testProduct();
    // Every input page, the server address asked for; the work is not started here.
    setup.serverAddressOption = 1;
    initCommonControls(ICC_INTERNET_CLASSES);
    setup.pageEnableTable[UninstallPage].enabled = 0;
    HWND frame = CreateDialogParamA(setup.instance, MAKEINTRESOURCEA(IDD_FRAME), nullptr, frameProc, 0);
    ASSERT_TRUE(frame);
    ShowWindow(frame, SW_SHOW);
    EXPECT_EQ(windowText(frame), "Vorlix Test 2.1.7 -- Setup");
    for (int id = 0; id < PageCount; ++id)
        EXPECT_EQ(wizard.pageTable[id].pageId, id == MaintenancePage || id == UninstallPage ? -1 : id);

    const Activation welcome = {WelcomePage, "Welcome to the Vorlix Test 2.1.7 Setup Wizard",
                                "This wizard will guide you through the installation of Vorlix Test 2.1.7.\n\n\n",
                                false, "&Next >", true, 0};
    const Activation license = {LicensePage, "License Agreement",
                                "Please review the licesen terms before installing Vorlix Test 2.1.7.", true,
                                "I &Agree", false, IDC_LICENSE_TEXT};
    const Activation destination = {DestinationPage, "Select Install Location",
                                    "Select the folder in which to install Vorlix Test 2.1.7.", true, "&Next >",
                                    true, IDC_DEST_FOLDER};
    const Activation group = {ProgramGroupPage, "Select Program Manager Group",
                              "Where was program manager group added in?", true, "&Next >", true, IDC_GROUP_NAME};
    const Activation tasks = {TasksPage, "Select Additional Tasks", "Which additional tasks should be performed?",
                              true, "&Next >", true, IDC_SERVER_ADDRESS};
    const Activation ready = {ReadyPage, "Ready to Install",
                              "Setup is now ready to begin installing Vorlix Test 2.1.7 on your computer.", true,
                              "&Install", true, 0};

    expectActivation(frame, welcome);
    pressFrame(frame, IDC_NEXT);
    expectActivation(frame, license);
    HWND licensePage = wizard.pageTable[LicensePage].window;
    EXPECT_EQ(SendDlgItemMessageA(licensePage, IDC_LICENSE_TEXT, EM_GETSEL, 0, 0), 0) << "caret at the start";
    SendDlgItemMessageA(licensePage, IDC_LICENSE_ACCEPT, BM_CLICK, 0, 0);
    EXPECT_TRUE(isControlEnabled(frame, IDC_NEXT));
    pressFrame(frame, IDC_NEXT);
    expectActivation(frame, destination);
    DWORD selection = static_cast<DWORD>(
        SendDlgItemMessageA(wizard.pageTable[DestinationPage].window, IDC_DEST_FOLDER, EM_GETSEL, 0, 0));
    EXPECT_EQ(LOWORD(selection), 0);
    EXPECT_EQ(HIWORD(selection), strlen(setup.installDir)) << "all the folder selected";
    pressFrame(frame, IDC_NEXT);
    expectActivation(frame, group);
    pressFrame(frame, IDC_NEXT);
    expectActivation(frame, tasks);

    // An empty server address stops Next with box 0x40004 and keeps the page.
    MessageBoxInfo box;
    std::thread answer([&] { answerMessageBox("Error!", IDOK, 20000, &box); });
    pressFrame(frame, IDC_NEXT);
    answer.join();
    EXPECT_EQ(box.text, "Irregular IP Address!");
    expectActivation(frame, tasks);
    SetDlgItemTextA(wizard.pageTable[TasksPage].window, IDC_SERVER_ADDRESS, "10.0.0.7");
    pressFrame(frame, IDC_NEXT);
    EXPECT_STREQ(setup.serverAddress, "10.0.0.7");
    expectActivation(frame, ready);
    EXPECT_EQ(controlText(wizard.pageTable[ReadyPage].window, IDC_READY_SUMMARY),
              "Destination location:\r\nC:\\tests\\Frame Target\r\n\r\nProgram Manager Group:\r\n    Vorlix Test "
              "Group");

    // Back walks the same pages in reverse; a refused license disables Next again.
    for (const Activation* page : {&tasks, &group, &destination}) {
        pressFrame(frame, IDC_BACK);
        expectActivation(frame, *page);
    }
    pressFrame(frame, IDC_BACK);
    EXPECT_TRUE(isControlEnabled(frame, IDC_NEXT)) << "the license stays accepted";
    SendDlgItemMessageA(licensePage, IDC_LICENSE_REFUSE, BM_CLICK, 0, 0);
    EXPECT_FALSE(isControlEnabled(frame, IDC_NEXT));
    pressFrame(frame, IDC_BACK);
    expectActivation(frame, welcome);

    // The worker's final texts reach the header through the UI thread, which
    // also enables the button the worker names, never before the texts.
    EnableWindow(GetDlgItem(frame, IDC_NEXT), FALSE);
    SendMessageA(frame, WM_WIZARD_FINAL_TEXTS, MAKEWPARAM(IDS_INSTALL_DONE_TITLE, IDS_INSTALL_DONE_SUBTITLE),
                 IDC_NEXT);
    EXPECT_STREQ(setup.headerTitle, "Installation Complete");
    EXPECT_STREQ(setup.headerSubtitle, "Setup was completed successfully.");
    EXPECT_TRUE(isControlEnabled(frame, IDC_NEXT));
    DestroyWindow(frame);
}

namespace {

// The dark pixels that a page's owner-drawn control puts on a white bitmap.
int inkOf(HWND page, int control)
{
    const int width = 400, height = 80;
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, width, height);
    ReleaseDC(nullptr, screen);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT area = {0, 0, width, height};
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    DRAWITEMSTRUCT item = {};
    item.CtlType = ODT_STATIC;
    item.CtlID = static_cast<UINT>(control);
    item.itemAction = ODA_DRAWENTIRE;
    item.hwndItem = GetDlgItem(page, control);
    item.hDC = dc;
    item.rcItem = area;
    SendMessageA(page, WM_DRAWITEM, static_cast<WPARAM>(control), reinterpret_cast<LPARAM>(&item));
    int ink = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            ink += GetPixel(dc, x, y) != RGB(255, 255, 255);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return ink;
}

}  // namespace

// The welcome and finish pages draw the header title (big) and subtitle
// themselves, each in its own control, from the texts the frame keeps.
TEST(WizardUnits, WelcomeAndFinishPagesDrawTheHeaderTitleAndSubtitle)
{
    testProduct();
    createFonts(screenDpi(nullptr));
    const struct {
        int pageId;
        UINT templateId;
        int titleControl;
        int textControl;
    } pages[] = {{WelcomePage, IDD_WELCOME, IDC_WELCOME_TITLE, IDC_WELCOME_TEXT},
                 {FinishPage, IDD_FINISH, IDC_FINISH_TITLE, IDC_FINISH_TEXT}};
    const char Text[] = "Vorlix Test 2.1.7 has been installed";
    for (const auto& row : pages) {
        SCOPED_TRACE(row.pageId);
        PageHost host(row.pageId, row.templateId);
        ASSERT_TRUE(host.page);
        copyField(setup.headerTitle, Text);
        copyField(setup.headerSubtitle, "");
        int bigTitle = inkOf(host.page, row.titleControl);
        EXPECT_GT(bigTitle, 0) << "the title control draws the header title";
        EXPECT_EQ(inkOf(host.page, row.textControl), 0) << "the text control draws no title";
        copyField(setup.headerTitle, "");
        copyField(setup.headerSubtitle, Text);
        EXPECT_EQ(inkOf(host.page, row.titleControl), 0) << "the title control draws no subtitle";
        int text = inkOf(host.page, row.textControl);
        EXPECT_GT(text, 0) << "the text control draws the header subtitle";
        EXPECT_GT(bigTitle, text) << "the title is drawn in the big font";
    }
    DeleteObject(wizard.titleFont);
    DeleteObject(wizard.bigTitleFont);
    wizard.titleFont = wizard.bigTitleFont = nullptr;
}

namespace {

// A user's click on Next that the UI thread handles right after the worker's
// final texts, before the worker's own press of Next arrives.
HWND clickedFrame;
HHOOK clickHook;
int clicks;

LRESULT CALLBACK clickAfterFinalTexts(int code, WPARAM wParam, LPARAM lParam)
{
    const CWPRETSTRUCT* handled = reinterpret_cast<const CWPRETSTRUCT*>(lParam);
    if (code == HC_ACTION && handled->hwnd == clickedFrame && handled->message == WM_WIZARD_FINAL_TEXTS) {
        ++clicks;
        pressFrame(clickedFrame, IDC_NEXT);
    }
    return CallNextHookEx(clickHook, code, wParam, lParam);
}

DWORD WINAPI finishingWorker(LPVOID)
{
    finishWorker(IDS_INSTALL_DONE_TITLE, IDS_INSTALL_DONE_SUBTITLE, IDC_NEXT);
    return 0;
}

}  // namespace

TEST(WizardUnits, TheWorkersNextActsOnlyOnTheProgressPage)
{
    for (bool userClicks : {false, true}) {
        SCOPED_TRACE(userClicks ? "a click between the final texts and the worker's Next" : "no click");
        testProduct();
        for (int id = 0; id < PageCount; ++id)
            setup.pageEnableTable[id].enabled = id == WelcomePage || id == ProgressPage || id == FinishPage;
        HWND frame = CreateDialogParamA(setup.instance, MAKEINTRESOURCEA(IDD_FRAME), nullptr, frameProc, 0);
        ASSERT_TRUE(frame);
        // The progress page as while its worker runs, without starting one.
        ShowWindow(wizard.pageTable[WelcomePage].window, SW_HIDE);
        ShowWindow(wizard.pageTable[ProgressPage].window, SW_SHOW);
        wizard.currentPage = ProgressPage;
        EnableWindow(GetDlgItem(frame, IDC_NEXT), FALSE);
        EnableWindow(GetDlgItem(frame, IDC_CANCEL), FALSE);

        clickedFrame = frame;
        clicks = 0;
        clickHook = userClicks ? SetWindowsHookExA(WH_CALLWNDPROCRET, clickAfterFinalTexts, nullptr,
                                                   GetCurrentThreadId())
                               : nullptr;
        ASSERT_EQ(userClicks, clickHook != nullptr);
        HANDLE worker = CreateThread(nullptr, 0, finishingWorker, nullptr, 0, nullptr);
        ASSERT_TRUE(worker);
        EXPECT_TRUE(waitProcess(worker, 20000, nullptr)) << "the worker's sends were not handled";
        CloseHandle(worker);
        if (clickHook)
            UnhookWindowsHookEx(clickHook);

        EXPECT_EQ(clicks, userClicks ? 1 : 0);
        EXPECT_FALSE(wizard.ended) << "the wizard ended before Finish was pressed";
        EXPECT_EQ(wizard.currentPage, FinishPage);
        DestroyWindow(frame);
    }
}

TEST(WizardUnits, FrameOfTheUninstallWizardStartsOnTheUninstallPageAndCancelsWithoutAQuestion)
{
    testProduct();
    setup.uninstalling = 1;
    for (int id = 0; id < PageCount; ++id)
        setup.pageEnableTable[id].enabled = id >= UninstallPage;
    std::string folder = freshFolder("frame-uninstall");
    copyField(setup.installDir, folder.c_str());
    std::string uninstaller = folder + "\\Uninstall.exe";
    ASSERT_TRUE(writeFileBytes(uninstaller, {1, 2, 3}));

    HWND frame = CreateDialogParamA(setup.instance, MAKEINTRESOURCEA(IDD_FRAME), nullptr, frameProc, 0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(windowText(frame), "Vorlix Test 2.1.7 Uninstall");
    expectActivation(frame, {UninstallPage, "Uninstall Vorlix Test 2.1.7",
                             "Remove Vorlix Test 2.1.7 from your computer.", false, "&Uninstall", true, 0});
    EXPECT_EQ(controlText(frame, IDC_CANCEL), "&Cancel");
    EXPECT_EQ(controlText(frame, IDC_BACK), "") << "never given a caption";

    pressFrame(frame, IDC_CANCEL);
    EXPECT_TRUE(wizard.ended);
    EXPECT_FALSE(findTopWindow("#32770", "Prompt!"));
    EXPECT_TRUE(GetFileAttributesA(uninstaller.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    DestroyWindow(frame);
}

TEST(WizardUnits, EveryFieldHasItsLabelJustBeforeIt)
{
    struct Field {
        int pageId;
        UINT templateId;
        int field;
        int label;
    };
    const Field fields[] = {{DestinationPage, IDD_DESTINATION, IDC_DEST_FOLDER, IDC_DEST_GROUPBOX},
                            {ReadyPage, IDD_READY, IDC_READY_SUMMARY, IDC_READY_TEXT},
                            {UninstallPage, IDD_UNINSTALL, IDC_UNINST_FOLDER, IDC_UNINST_LABEL},
                            {ProgramGroupPage, IDD_PROGRAMGROUP, IDC_GROUP_NAME, IDC_GROUP_TEXT}};
    for (const Field& f : fields) {
        PageHost host(f.pageId, f.templateId);
        ASSERT_TRUE(host.page) << f.templateId;
        HWND field = GetDlgItem(host.page, f.field);
        EXPECT_EQ(GetWindow(field, GW_HWNDPREV), GetDlgItem(host.page, f.label)) << f.field;
    }
}

namespace {

// The label a screen reader gives a field: the nearest text static before it
// in the tab order, looked for past controls that do not start a tab group
// (the search of the system's accessibility layer); null when there is none.
HWND screenReaderLabel(HWND field)
{
    for (HWND before = GetWindow(field, GW_HWNDPREV); before; before = GetWindow(before, GW_HWNDPREV)) {
        LONG style = GetWindowLongA(before, GWL_STYLE);
        if (classOf(before) == "Static" && (style & SS_TYPEMASK) <= SS_RIGHT)
            return before;
        if ((style & (WS_GROUP | WS_TABSTOP)) == (WS_GROUP | WS_TABSTOP))
            return nullptr;
    }
    return nullptr;
}

}  // namespace

// Every field and list, the program group list and the server address
// included, is named by a text before it, the group box aside.
TEST(WizardUnits, ScreenReadersFindATextLabelForEveryField)
{
    testProduct();
    initCommonControls(ICC_INTERNET_CLASSES);
    const struct {
        int pageId;
        UINT templateId;
        int field;
        int label;
    } fields[] = {{DestinationPage, IDD_DESTINATION, IDC_DEST_FOLDER, IDC_DEST_TEXT},
                  {ProgramGroupPage, IDD_PROGRAMGROUP, IDC_GROUP_NAME, IDC_GROUP_TEXT},
                  {ProgramGroupPage, IDD_PROGRAMGROUP, IDC_GROUP_LIST, IDC_GROUP_TEXT},
                  {TasksPage, IDD_TASKS, IDC_SERVER_ADDRESS, IDC_SERVER_LABEL},
                  {ReadyPage, IDD_READY, IDC_READY_SUMMARY, IDC_READY_TEXT},
                  {UninstallPage, IDD_UNINSTALL, IDC_UNINST_FOLDER, IDC_UNINST_LABEL}};
    for (const auto& f : fields) {
        PageHost host(f.pageId, f.templateId);
        ASSERT_TRUE(host.page) << f.templateId;
        EXPECT_EQ(screenReaderLabel(GetDlgItem(host.page, f.field)), GetDlgItem(host.page, f.label)) << f.field;
    }
}

TEST(WizardUnits, TypingPastTheFieldLimitsWarns)
{
    testProduct();
    const std::string pathTooLong = "Install Path is too long!\n\nCan't create folder, please input it again.";
    const std::string groupTooLong = "Program Manager Group name can only be less than 40 characters!";
    const struct {
        int pageId;
        UINT templateId;
        int field;
        size_t limit;
        std::vector<std::string> atLimit;  // boxes of the key that reaches the limit
        std::string pastLimit;             // the box of the key past it
    } cases[] = {
        // Reaching 258 characters already fails the folder check.
        {DestinationPage, IDD_DESTINATION, IDC_DEST_FOLDER, 258, {pathTooLong}, pathTooLong},
        {ProgramGroupPage, IDD_PROGRAMGROUP, IDC_GROUP_NAME, 40, {}, groupTooLong},
    };
    for (const auto& c : cases) {
        PageHost host(c.pageId, c.templateId);
        ASSERT_TRUE(host.page);
        HWND field = GetDlgItem(host.page, c.field);
        std::string text = "C:\\" + std::string(c.limit - 4, 'a');
        setControlText(host.page, c.field, text.c_str());
        SendMessageA(field, EM_SETSEL, text.size(), text.size());
        std::vector<std::string> shown[2];
        for (int key = 0; key < 2; ++key) {
            // Answers every box the key brings until none comes for a while.
            std::thread answer([&] {
                MessageBoxInfo box;
                while (answerMessageBox("Warning!", IDOK, 3000, &box))
                    shown[key].push_back(box.text);
            });
            SendMessageA(field, WM_CHAR, key ? 'c' : 'b', 0);
            answer.join();
        }
        SCOPED_TRACE(c.pageId);
        EXPECT_EQ(shown[0], c.atLimit);
        ASSERT_FALSE(shown[1].empty());
        for (const std::string& box : shown[1])
            EXPECT_EQ(box, c.pastLimit);
        EXPECT_EQ(controlText(host.page, c.field).size(), c.limit) << "the field keeps its limit";
    }
}

namespace {

// The screen resolution this run was started at, when a parent run asked for one.
int askedDpi()
{
    char value[16] = "";
    return GetEnvironmentVariableA("WIZARD_TEST_DPI", value, sizeof value) ? atoi(value) : 0;
}

struct TextBox {
    int width;
    int height;
    int emHeight;  // the character height without the room above accents
};

// The room text takes in font: on one line (width 0), or wrapped at width.
TextBox measure(HFONT font, const std::string& text, int width, UINT flags)
{
    HDC dc = GetDC(nullptr);
    HGDIOBJ previous = SelectObject(dc, font ? font : GetStockObject(SYSTEM_FONT));
    RECT box = {0, 0, width, 0};
    DrawTextA(dc, text.c_str(), -1, &box, DT_CALCRECT | flags | (width ? DT_WORDBREAK : DT_SINGLELINE));
    TEXTMETRICA metrics;
    GetTextMetricsA(dc, &metrics);
    SelectObject(dc, previous);
    ReleaseDC(nullptr, dc);
    return {box.right, box.bottom, static_cast<int>(metrics.tmHeight - metrics.tmInternalLeading)};
}

HFONT fontOf(HWND window)
{
    return reinterpret_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0));
}

// Every control shown by its template holds its text: the text is neither
// wider nor taller than the control's inside, descenders included.
void expectTextsFit(HWND dialog)
{
    const int check = GetSystemMetrics(SM_CXMENUCHECK);
    for (HWND control = GetWindow(dialog, GW_CHILD); control; control = GetWindow(control, GW_HWNDNEXT)) {
        LONG style = GetWindowLongA(control, GWL_STYLE);
        std::string kind = classOf(control), text = windowText(control);
        if (!(style & WS_VISIBLE) || text.empty() || kind == "#32770")
            continue;
        SCOPED_TRACE(kind + " " + std::to_string(GetDlgCtrlID(control)) + " \"" + text + "\"");
        RECT inside;
        GetClientRect(control, &inside);
        HFONT font = fontOf(control);
        if (kind == "Static") {
            LONG type = style & SS_TYPEMASK;
            if (type != SS_LEFT && type != SS_LEFTNOWORDWRAP)
                continue;
            TextBox box = measure(font, text, type == SS_LEFT ? inside.right : 0, DT_EXPANDTABS);
            EXPECT_LE(box.width, inside.right);
            EXPECT_LE(box.height, inside.bottom);
        } else if (kind == "Button") {
            LONG type = style & BS_TYPEMASK;
            TextBox box = measure(font, text, 0, 0);
            int room = inside.right;
            if (type == BS_AUTORADIOBUTTON || type == BS_AUTOCHECKBOX)
                room -= check + 2;
            else if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON)
                room -= 2 * GetSystemMetrics(SM_CXEDGE);
            EXPECT_LE(box.width, room);
            EXPECT_LE(box.height, inside.bottom);
        } else if (kind == "Edit" && !(style & ES_MULTILINE)) {
            EXPECT_LE(measure(font, text, 0, DT_NOPREFIX).height, inside.bottom);
        }
    }
}

// A header text drawn by its owner-drawn control fits it; returns its character height.
int expectDrawnFits(HWND dialog, int control, HFONT font, const char* text, bool wrapped)
{
    SCOPED_TRACE(std::to_string(control) + " \"" + text + "\"");
    HWND item = GetDlgItem(dialog, control);
    RECT inside;
    GetClientRect(item, &inside);
    TextBox box = measure(font ? font : fontOf(dialog), text, wrapped ? inside.right : 0, DT_NOPREFIX);
    EXPECT_LE(box.width, inside.right);
    EXPECT_LE(box.height, inside.bottom);
    return box.emHeight;
}

// The pixels of a bitmap, top row first.
std::vector<uint32_t> pixelsOf(HDC dc, HBITMAP bitmap, int width, int height)
{
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    GetDIBits(dc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    return pixels;
}

// A bitmap static draws its image as it is: every pixel of its inside is the
// image's own, none squeezed away. Returns the image's size.
SIZE expectImageDrawnAsIs(HWND dialog, int control)
{
    SCOPED_TRACE(control);
    HWND item = GetDlgItem(dialog, control);
    HBITMAP image = reinterpret_cast<HBITMAP>(SendMessageA(item, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP info = {};
    EXPECT_TRUE(image && GetObjectA(image, sizeof info, &info));
    RECT inside;
    GetClientRect(item, &inside);
    EXPECT_EQ(inside.right, info.bmWidth);
    EXPECT_EQ(inside.bottom, info.bmHeight);
    if (!image || inside.right <= 0 || inside.bottom <= 0)
        return {0, 0};
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    BITMAPINFO shape = {};
    shape.bmiHeader = {sizeof shape.bmiHeader, inside.right, -inside.bottom, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP canvas = CreateDIBSection(screen, &shape, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, canvas);
    SendMessageA(item, WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc), PRF_CLIENT);
    SelectObject(dc, previous);
    std::vector<uint32_t> drawn = pixelsOf(dc, canvas, inside.right, inside.bottom);
    std::vector<uint32_t> own = pixelsOf(dc, image, info.bmWidth, info.bmHeight);
    int stray = 0;
    for (int y = 0; y < inside.bottom && y < info.bmHeight; ++y)
        for (int x = 0; x < inside.right && x < info.bmWidth; ++x)
            stray += (drawn[y * inside.right + x] & 0xffffff) != (own[y * info.bmWidth + x] & 0xffffff);
    EXPECT_EQ(stray, 0) << "pixels drawn otherwise than the image has them";
    DeleteObject(canvas);
    DeleteDC(dc);
    ReleaseDC(nullptr, screen);
    return {info.bmWidth, info.bmHeight};
}

}  // namespace

// The wizard at this run's screen resolution: every text fits its control,
// the titles are not smaller than the texts under them, the art fills its
// place at the resolution and is drawn pixel for pixel.
TEST(WizardLayout, TextsFitTitlesOutsizeTextsAndArtFollowsTheDpi)
{
    int dpi = screenDpi(nullptr);
    if (askedDpi()) {
        ASSERT_EQ(dpi, askedDpi()) << "the screen resolution the parent set";
    }
    testProduct();
    setup.serverAddressOption = 1;
    initCommonControls(ICC_INTERNET_CLASSES);
    HWND frame = CreateDialogParamA(setup.instance, MAKEINTRESOURCEA(IDD_FRAME), nullptr, frameProc, 0);
    ASSERT_TRUE(frame);
    HFONT textFont = fontOf(frame);
    int textHeight = measure(textFont, "X", 0, 0).emHeight;

    SIZE header = expectImageDrawnAsIs(frame, IDC_HEADER_IMAGE);
    EXPECT_EQ(header.cx, MulDiv(52, dpi, 96));
    EXPECT_EQ(header.cy, MulDiv(52, dpi, 96));

    for (int position = 0; position < PageCount; ++position) {
        HWND page = wizard.pageTable[position].window;
        if (!page)
            continue;
        SCOPED_TRACE("page " + std::to_string(position));
        // Activating the progress page would start the work.
        if (position != ProgressPage) {
            ShowWindow(wizard.pageTable[wizard.currentPage].window, SW_HIDE);
            ShowWindow(page, SW_SHOW);
            wizard.currentPage = position;
            activatePage(position);
        }
        expectTextsFit(page);
        expectTextsFit(frame);
        // The welcome and finish pages cover the header and draw its texts themselves.
        if (position != WelcomePage && position != FinishPage) {
            EXPECT_GE(expectDrawnFits(frame, IDC_HEADER_TITLE, wizard.titleFont, setup.headerTitle, false),
                      textHeight)
                << "the title smaller than the subtitle";
            expectDrawnFits(frame, IDC_HEADER_SUBTITLE, nullptr, setup.headerSubtitle, true);
        }
        const struct {
            int pageId, image, title, body;
        } sidePages[] = {{WelcomePage, IDC_WELCOME_IMAGE, IDC_WELCOME_TITLE, IDC_WELCOME_TEXT},
                         {FinishPage, IDC_FINISH_IMAGE, IDC_FINISH_TITLE, IDC_FINISH_TEXT}};
        for (const auto& side : sidePages) {
            if (side.pageId != position)
                continue;
            EXPECT_GE(expectDrawnFits(page, side.title, wizard.bigTitleFont, setup.headerTitle, true),
                      measure(fontOf(page), "X", 0, 0).emHeight);
            expectDrawnFits(page, side.body, nullptr, setup.headerSubtitle, true);
            // Down the whole page in its own proportions: at 96 DPI as stored.
            SIZE art = expectImageDrawnAsIs(page, side.image);
            RECT pageArea;
            GetClientRect(page, &pageArea);
            EXPECT_EQ(art.cy, pageArea.bottom);
            EXPECT_NEAR(art.cx * 314.0 / art.cy, 165.0, 1.0);
            // At 96 DPI the page has the art's own height and shows it pixel for pixel.
            if (dpi == 96) {
                EXPECT_EQ(art.cy, 314);
                HBITMAP stored = LoadBitmapA(setup.instance, MAKEINTRESOURCEA(IDB_SIDE));
                HBITMAP shown = reinterpret_cast<HBITMAP>(
                    SendDlgItemMessageA(page, side.image, STM_GETIMAGE, IMAGE_BITMAP, 0));
                HDC screen = GetDC(nullptr);
                EXPECT_TRUE(pixelsOf(screen, stored, 165, 314) == pixelsOf(screen, shown, 165, 314));
                ReleaseDC(nullptr, screen);
                DeleteObject(stored);
            }
        }
    }
    DestroyWindow(frame);
}

// The splash before the wizard is drawn at the screen's resolution too.
TEST(WizardLayout, SplashIsItsBitmapAtTheDpi)
{
    resetSetupState();
    int dpi = screenDpi(nullptr);
    HWND splash = CreateDialogParamA(setup.instance, MAKEINTRESOURCEA(IDD_SPLASH), nullptr, splashDialogProc, 0);
    ASSERT_TRUE(splash);
    RECT rect;
    GetWindowRect(splash, &rect);
    EXPECT_EQ(rect.right - rect.left, MulDiv(300, dpi, 96));
    EXPECT_EQ(rect.bottom - rect.top, MulDiv(215, dpi, 96));
    DestroyWindow(splash);
}

// Moved to a monitor of another resolution, the frame makes its title fonts
// and header art again at the resolution it is told; the side pages fit
// their image to their height again after the dialog manager's new layout.
TEST(WizardLayout, DpiChangeRemakesTheFontsAndTheArt)
{
    testProduct();
    HWND frame = CreateDialogParamA(setup.instance, MAKEINTRESOURCEA(IDD_FRAME), nullptr, frameProc, 0);
    ASSERT_TRUE(frame);
    const int dpi = 192;
    RECT suggested;
    GetWindowRect(frame, &suggested);
    SendMessageA(frame, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&suggested));
    LOGFONTA title = {}, bigTitle = {};
    GetObjectA(wizard.titleFont, sizeof title, &title);
    GetObjectA(wizard.bigTitleFont, sizeof bigTitle, &bigTitle);
    EXPECT_EQ(title.lfHeight, -24);
    EXPECT_EQ(bigTitle.lfHeight, -30);
    EXPECT_EQ(title.lfWeight, FW_BOLD);
    HBITMAP header = reinterpret_cast<HBITMAP>(SendDlgItemMessageA(frame, IDC_HEADER_IMAGE, STM_GETIMAGE, IMAGE_BITMAP, 0));
    BITMAP info = {};
    ASSERT_TRUE(header && GetObjectA(header, sizeof info, &info));
    EXPECT_EQ(info.bmWidth, 104);
    EXPECT_EQ(info.bmHeight, 104);

    // A taller welcome page, as a new layout makes it: its image follows.
    HWND welcome = wizard.pageTable[WelcomePage].window;
    RECT area;
    GetClientRect(welcome, &area);
    SetWindowPos(welcome, nullptr, 0, 0, area.right + 100, area.bottom + 100, SWP_NOMOVE | SWP_NOZORDER);
    SendMessageA(welcome, WM_DPICHANGED_AFTERPARENT, 0, 0);
    HBITMAP side = reinterpret_cast<HBITMAP>(SendDlgItemMessageA(welcome, IDC_WELCOME_IMAGE, STM_GETIMAGE, IMAGE_BITMAP, 0));
    ASSERT_TRUE(side && GetObjectA(side, sizeof info, &info));
    EXPECT_EQ(info.bmHeight, area.bottom + 100);
    DestroyWindow(frame);
}

// The same at 144 and 192 DPI: a run of this program per resolution, which
// Wine takes from the desktop's LogPixels when the program starts.
TEST(WizardScaling, LayoutHoldsAt144And192Dpi)
{
    HKEY desktop;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_QUERY_VALUE | KEY_SET_VALUE,
                            &desktop),
              ERROR_SUCCESS);
    DWORD before = 0, size = sizeof before;
    bool had = RegQueryValueExA(desktop, "LogPixels", nullptr, nullptr, reinterpret_cast<BYTE*>(&before), &size) ==
               ERROR_SUCCESS;
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    for (DWORD dpi : {144u, 192u}) {
        SCOPED_TRACE(dpi);
        RegSetValueExA(desktop, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
        SetEnvironmentVariableA("WIZARD_TEST_DPI", std::to_string(dpi).c_str());
        EXPECT_EQ(runProcess("\"" + std::string(self) + "\" --gtest_filter=WizardLayout.*", 120000), 0);
    }
    SetEnvironmentVariableA("WIZARD_TEST_DPI", nullptr);
    if (had)
        RegSetValueExA(desktop, "LogPixels", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&before), sizeof before);
    else
        RegDeleteValueA(desktop, "LogPixels");
    RegCloseKey(desktop);
}

// The manifest (this program carries the stub's resources) declares the
// process aware of each monitor's resolution, so that Windows leaves the
// scaling to the wizard instead of stretching its pixels. Wine lays every
// program out at the screen's resolution, so only the declaration is checked.
TEST(WizardLayout, TheManifestDeclaresPerMonitorAwareness)
{
    HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(1), reinterpret_cast<LPCSTR>(RT_MANIFEST));
    ASSERT_TRUE(found);
    const char* bytes = static_cast<const char*>(LockResource(LoadResource(nullptr, found)));
    ASSERT_TRUE(bytes);
    std::string manifest(bytes, SizeofResource(nullptr, found));
    EXPECT_NE(manifest.find("<dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true/pm</dpiAware>"),
              std::string::npos);
    EXPECT_NE(manifest.find("<dpiAwareness xmlns=\"http://schemas.microsoft.com/SMI/2016/WindowsSettings\">"
                            "PerMonitorV2, PerMonitor</dpiAwareness>"),
              std::string::npos);
    EXPECT_NE(manifest.find("<requestedExecutionLevel level=\"requireAdministrator\" uiAccess=\"false\"/>"),
              std::string::npos);
}
