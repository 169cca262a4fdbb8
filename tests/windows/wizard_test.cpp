// The wizard's pages in this process: sizes, the summary, the destination
// checks, the program group search, the uninstall choices and the progress log.
#include <gtest/gtest.h>
#include <windows.h>
#include <commctrl.h>
#include <cstring>
#include <string>
#include <thread>
#include "app/setup_state.h"
#include "automation.h"
#include "install/install_worker.h"
#include "resources/resource.h"
#include "test_support.h"
#include "wizard/pages.h"
#include "wizard/wizard.h"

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
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_INTERNET_CLASSES};
    InitCommonControlsEx(&controls);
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
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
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
