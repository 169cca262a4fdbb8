// The wizard frame: header band, page table, navigation and the worker start.
#include "wizard/wizard_frame.h"
#include <commctrl.h>
#include <cstdio>
#include <cstring>
#include "app/common_controls.h"
#include "app/entry.h"
#include "app/screen_scale.h"
#include "app/setup_state.h"
#include "app/string_table.h"
#include "format/package_format.h"
#include "format/paths.h"
#include "report/frame_messages.h"
#include "report/progress_log.h"
#include "report/status_report.h"
#include "resources/resource.h"
#include "wizard/destination_page.h"
#include "wizard/license_page.h"
#include "wizard/page_text.h"
#include "wizard/program_group_page.h"
#include "wizard/progress_page.h"
#include "wizard/ready_page.h"
#include "wizard/side_pages.h"
#include "wizard/tasks_page.h"
#include "wizard/uninstall_page.h"

WizardState wizard;

namespace {


// What activating a page does to one frame button; the bits combine.
enum ButtonAction : uint8_t {
    Keep = 0,
    Show = 1,
    Hide = 2,
    Enable = 4,
    Disable = 8,
    EnableByPage = 16,  // enabled exactly when the page's Next condition holds
};

struct ButtonRule {
    UINT caption;  // 0: the caption stays
    uint8_t action;
};

enum FocusMode : uint8_t { NoFocus, FocusOnly, CaretAtStart, SelectAll };

// How a page is built and what activating it does; the bits combine.
enum PageFlag : uint8_t {
    WholeArea = 1,          // laid over the whole frame, not the area below the header
    Activates = 2,          // activation sets the buttons and the header (the maintenance page does not)
    TitleFormatted = 4,     // the header title takes productName and productVersion
    SubtitleFormatted = 8,  // so does the subtitle
    Repaints = 16,          // the frame is repainted after the header is set
};

struct PageFocus {
    int control;
    FocusMode mode;
};

// One row per page id. Header texts are given per run mode: [0] install
// wizard, [1] uninstall wizard.
struct PageKind {
    UINT templateId;
    DLGPROC procedure;
    uint8_t flags;
    ButtonRule back;
    ButtonRule next;
    ButtonRule cancel;
    UINT title[2];
    UINT subtitle[2];
    PageFocus focus;
    bool (*nextAllowed)();       // null: Next is always allowed
    void (*onActivate)(HWND page);  // what the page does last on activation, or null
};

bool destinationNextAllowed()
{
    return validateDestination(setup.installDir);
}

void showSummary(HWND page)
{
    char summary[SummaryWidth];
    composeSummary(summary);
    SetDlgItemTextA(page, IDC_READY_SUMMARY, summary);
}

void startWorker(HWND page);

// In page id order; a page without its row does not compile.
constexpr PageKind pageKinds[PageCount] = {
    {  // MaintenancePage
        /* templateId */ IDD_MAINTENANCE,
        /* procedure */ maintenancePageProc,
        /* flags */ 0,
        /* back */ {},
        /* next */ {},
        /* cancel */ {},
        /* title */ {},
        /* subtitle */ {},
        /* focus */ {0, NoFocus},
        /* nextAllowed */ nullptr,
        /* onActivate */ nullptr,
    },
    {  // WelcomePage
        /* templateId */ IDD_WELCOME,
        /* procedure */ welcomePageProc,
        /* flags */ WholeArea | Activates | TitleFormatted | SubtitleFormatted,
        /* back */ {IDS_BACK, Hide},
        /* next */ {IDS_NEXT, Show | Enable},
        /* cancel */ {IDS_CANCEL, Keep},
        /* title */ {IDS_WELCOME_TITLE, IDS_WELCOME_TITLE},
        /* subtitle */ {IDS_WELCOME_TEXT, IDS_WELCOME_TEXT},
        /* focus */ {0, NoFocus},
        /* nextAllowed */ nullptr,
        /* onActivate */ nullptr,
    },
    {  // LicensePage
        /* templateId */ IDD_LICENSE,
        /* procedure */ licensePageProc,
        /* flags */ Activates | SubtitleFormatted | Repaints,
        /* back */ {0, Show},
        /* next */ {IDS_AGREE, EnableByPage},
        /* cancel */ {0, Keep},
        /* title */ {IDS_LICENSE_TITLE, IDS_LICENSE_TITLE},
        /* subtitle */ {IDS_LICENSE_SUBTITLE, IDS_LICENSE_SUBTITLE},
        /* focus */ {IDC_LICENSE_TEXT, CaretAtStart},
        /* nextAllowed */ licenseAccepted,
        /* onActivate */ nullptr,
    },
    {  // DestinationPage
        /* templateId */ IDD_DESTINATION,
        /* procedure */ destinationPageProc,
        /* flags */ Activates | SubtitleFormatted | Repaints,
        /* back */ {0, Show},
        /* next */ {IDS_NEXT, EnableByPage},
        /* cancel */ {0, Keep},
        /* title */ {IDS_DEST_TITLE, IDS_DEST_TITLE},
        /* subtitle */ {IDS_DEST_SUBTITLE, IDS_DEST_SUBTITLE},
        /* focus */ {IDC_DEST_FOLDER, SelectAll},
        /* nextAllowed */ destinationNextAllowed,
        /* onActivate */ nullptr,
    },
    {  // ProgramGroupPage
        /* templateId */ IDD_PROGRAMGROUP,
        /* procedure */ programGroupPageProc,
        /* flags */ Activates | Repaints,
        /* back */ {0, Show},
        /* next */ {IDS_NEXT, Keep},
        /* cancel */ {0, Keep},
        /* title */ {IDS_GROUP_TITLE, IDS_GROUP_TITLE},
        /* subtitle */ {IDS_GROUP_SUBTITLE, IDS_GROUP_SUBTITLE},
        /* focus */ {IDC_GROUP_NAME, SelectAll},
        /* nextAllowed */ nullptr,
        /* onActivate */ nullptr,
    },
    {  // TasksPage
        /* templateId */ IDD_TASKS,
        /* procedure */ tasksPageProc,
        /* flags */ Activates | Repaints,
        /* back */ {0, Show},
        /* next */ {IDS_NEXT, Keep},
        /* cancel */ {0, Keep},
        /* title */ {IDS_TASKS_TITLE, IDS_TASKS_TITLE},
        /* subtitle */ {IDS_TASKS_SUBTITLE, IDS_TASKS_SUBTITLE},
        /* focus */ {IDC_SERVER_ADDRESS, FocusOnly},
        /* nextAllowed */ nullptr,
        /* onActivate */ nullptr,
    },
    {  // ReadyPage
        /* templateId */ IDD_READY,
        /* procedure */ readyPageProc,
        /* flags */ Activates | SubtitleFormatted | Repaints,
        /* back */ {0, Keep},
        /* next */ {IDS_INSTALL, Keep},
        /* cancel */ {0, Keep},
        /* title */ {IDS_READY_TITLE, IDS_READY_TITLE},
        /* subtitle */ {IDS_READY_SUBTITLE, IDS_READY_SUBTITLE},
        /* focus */ {0, NoFocus},
        /* nextAllowed */ nullptr,
        /* onActivate */ showSummary,
    },
    {  // UninstallPage
        /* templateId */ IDD_UNINSTALL,
        /* procedure */ uninstallPageProc,
        /* flags */ Activates | TitleFormatted | SubtitleFormatted | Repaints,
        /* back */ {0, Hide},
        /* next */ {IDS_UNINSTALL, Show},
        /* cancel */ {IDS_CANCEL, Show},
        /* title */ {IDS_UNINST_TITLE, IDS_UNINST_TITLE},
        /* subtitle */ {IDS_UNINST_SUBTITLE, IDS_UNINST_SUBTITLE},
        /* focus */ {0, NoFocus},
        /* nextAllowed */ nullptr,
        /* onActivate */ nullptr,
    },
    {  // ProgressPage
        /* templateId */ IDD_PROGRESS,
        /* procedure */ progressPageProc,
        /* flags */ Activates | SubtitleFormatted | Repaints,
        /* back */ {0, Disable},
        /* next */ {IDS_NEXT, Disable},
        /* cancel */ {0, Disable},
        /* title */ {IDS_INSTALLING_TITLE, IDS_UNINSTALLING_TITLE},
        /* subtitle */ {IDS_INSTALLING_SUBTITLE, IDS_UNINSTALLING_SUBTITLE},
        /* focus */ {0, NoFocus},
        /* nextAllowed */ nullptr,
        /* onActivate */ startWorker,
    },
    {  // FinishPage
        /* templateId */ IDD_FINISH,
        /* procedure */ finishPageProc,
        /* flags */ WholeArea | Activates | TitleFormatted | SubtitleFormatted | Repaints,
        /* back */ {0, Keep},
        /* next */ {IDS_FINISH, Enable},
        /* cancel */ {0, Keep},
        /* title */ {IDS_FINISH_TITLE, IDS_UNINST_FINISH_TITLE},
        /* subtitle */ {IDS_FINISH_TEXT, IDS_UNINST_FINISH_TEXT},
        /* focus */ {0, NoFocus},
        /* nextAllowed */ nullptr,
        /* onActivate */ nullptr,
    },
};
static_assert([] {
    for (int id = 0; id < PageCount; ++id)
        if (!pageKinds[id].templateId || !pageKinds[id].procedure)
            return false;
    return true;
}(), "a row for every page");

void loadHeaderText(UINT id, bool formatted, char* field)
{
    if (formatted)
        loadProductText(id, field, TextWidth);
    else
        loadText(id, field, TextWidth);
}

// Only the UI thread writes the header texts; a repaint of the whole frame follows.
void setHeaderTexts(UINT title, UINT subtitle)
{
    loadText(title, setup.headerTitle, TextWidth);
    loadText(subtitle, setup.headerSubtitle, TextWidth);
    InvalidateRect(setup.frameWindow, nullptr, TRUE);
}

void applyButton(int id, const ButtonRule& rule, bool allowed)
{
    HWND button = GetDlgItem(setup.frameWindow, id);
    if (rule.caption) {
        char caption[TextWidth];
        loadText(rule.caption, caption, sizeof caption);
        SetWindowTextA(button, caption);
    }
    if (rule.action & Show)
        ShowWindow(button, SW_SHOW);
    if (rule.action & Hide)
        ShowWindow(button, SW_HIDE);
    if (rule.action & Enable)
        EnableWindow(button, TRUE);
    if (rule.action & Disable)
        EnableWindow(button, FALSE);
    if (rule.action & EnableByPage)
        EnableWindow(button, allowed);
}

void focusControl(HWND page, const PageKind& kind)
{
    if (kind.focus.mode == NoFocus) {
        // The main button, as Tab would give it, so that Space presses it too.
        HWND next = GetDlgItem(setup.frameWindow, IDC_NEXT);
        if ((GetWindowLongA(next, GWL_STYLE) & WS_VISIBLE) && IsWindowEnabled(next))
            SendMessageA(setup.frameWindow, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
        return;
    }
    HWND control = GetDlgItem(page, kind.focus.control);
    SetFocus(control);
    if (kind.focus.mode == CaretAtStart)
        SendMessageA(control, EM_SETSEL, 0, 0);
    else if (kind.focus.mode == SelectAll)
        SendMessageA(control, EM_SETSEL, 0, -1);
}

void startWorker(HWND)
{
    DWORD threadId;
    HANDLE thread = wizard.worker ? CreateThread(nullptr, 0, wizard.worker, nullptr, 0, &threadId) : nullptr;
    if (thread) {
        CloseHandle(thread);
        return;
    }
    enableFrameButton(IDC_CANCEL, true);
    if (setup.uninstalling) {
        setHeaderTexts(IDS_UNINST_ABORT_TITLE, IDS_UNINST_ABORT_SUBTITLE);
        showMessage(setup.frameWindow, Status::UninstallFailed);
    } else {
        setHeaderTexts(IDS_INSTALL_ABORT_TITLE, IDS_INSTALL_ABORT_SUBTITLE);
        showMessage(setup.frameWindow, Status::InstallFailed);
    }
}

int pageIdAt(int position)
{
    if (position < 0 || position >= PageCount)
        return -1;
    return wizard.pageTable[position].pageId;
}

void endFrame()
{
    wizard.ended = true;
    EndDialog(setup.frameWindow, 0);
}

// A worker runs from the activation of the progress page until it hands back
// a button: Cancel on failure, or Next, which leaves the page.
bool workerRunning()
{
    return pageIdAt(wizard.currentPage) == ProgressPage &&
           !IsWindowEnabled(GetDlgItem(setup.frameWindow, IDC_CANCEL));
}

void cancelWizard()
{
    // Nothing is left to cancel: Esc and the close box end the wizard as Finish does.
    if (pageIdAt(wizard.currentPage) == FinishPage) {
        endFrame();
        return;
    }
    // Esc and the close box would otherwise end the process in the middle of
    // writing or deleting files.
    if (workerRunning())
        return;
    if (!setup.uninstalling) {
        if (showMessage(setup.frameWindow, Status::QuitAsked) == IDYES)
            endFrame();
        return;
    }
    // Leave the uninstaller hidden again, as the install made it.
    char path[PathWidth];
    if (joinPath(path, setup.installDir, UninstallerFileName)) {
        DWORD attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES)
            SetFileAttributesA(path, attributes | FILE_ATTRIBUTE_HIDDEN);
    }
    endFrame();
}

bool nextChecksPass()
{
    int pageId = pageIdAt(wizard.currentPage);
    if (setup.serverAddressOption && pageId == TasksPage && !readServerAddress()) {
        showMessage(setup.frameWindow, Status::ServerAddressIrregular);
        SetFocus(GetDlgItem(wizard.pageTable[TasksPage].window, IDC_SERVER_ADDRESS));
        return false;
    }
    if (setup.uninstalling && setup.deleteAll && pageId == UninstallPage) {
        char product[2 * NameWidth];
        snprintf(product, sizeof product, "%s %s", setup.productName, setup.productVersion);
        if (showMessageWith(setup.frameWindow, product, Status::DeleteAllAsked) == IDNO)
            return false;
    }
    // A Next that reaches the frame while the button is off (a key, another
    // program) still waits for the licence to be accepted.
    if (pageId == LicensePage && !licenseAccepted())
        return false;
    return true;
}

// fromWorker: a Next without a control (lParam 0), the worker's own press at
// its end. A user may have clicked Next in between and moved on to Finish,
// where the worker's press would end the wizard.
void onCommand(int id, bool fromWorker)
{
    switch (id) {
    case IDC_CANCEL:
    case IDCANCEL:
        cancelWizard();
        break;
    case IDC_BACK:
        wizard.currentPage = goBack(wizard.currentPage);
        activatePage(wizard.currentPage);
        break;
    case IDC_NEXT:
        if (fromWorker && pageIdAt(wizard.currentPage) != ProgressPage)
            break;
        if (!nextChecksPass())
            break;
        wizard.currentPage = goNext(wizard.currentPage);
        if (!wizard.ended)
            activatePage(wizard.currentPage);
        break;
    default:
        break;
    }
}

void paintHeaderBand(HWND frame)
{
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(frame, &paint);
    PlaceRect band = placeholderRect(IDC_HEADER_BAND);
    RECT area = {band.left, band.top, band.left + band.width, band.top + band.height};
    FillRect(dc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    EndPaint(frame, &paint);
}

void drawHeaderLine(const DRAWITEMSTRUCT* item)
{
    if (item->CtlID == IDC_HEADER_TITLE) {
        HGDIOBJ previous = SelectObject(item->hDC, wizard.titleFont);
        SetBkMode(item->hDC, TRANSPARENT);
        TextOutA(item->hDC, item->rcItem.left, item->rcItem.top, setup.headerTitle,
                 static_cast<int>(strlen(setup.headerTitle)));
        SelectObject(item->hDC, previous);
    } else if (item->CtlID == IDC_HEADER_SUBTITLE) {
        drawWrappedText(item, setup.headerSubtitle, nullptr);
    }
}

BOOL onInitDialog(HWND frame)
{
    setup.frameWindow = frame;
    if (!initFrame()) {
        closeSplash();
        endFrame();
        return FALSE;
    }
    wizard.currentPage = PageCount;
    for (int position = 0; position < PageCount; ++position) {
        if (wizard.pageTable[position].window) {
            wizard.currentPage = position;
            break;
        }
    }
    // Return presses the main button wherever the focus is, edits included.
    SendMessageA(frame, DM_SETDEFID, IDC_NEXT, 0);
    bool focusSet = false;
    if (wizard.currentPage < PageCount) {
        ShowWindow(wizard.pageTable[wizard.currentPage].window, SW_SHOW);
        activatePage(wizard.currentPage);
        focusSet = pageKinds[wizard.pageTable[wizard.currentPage].pageId].focus.mode != NoFocus;
    }
    // The splash stays up a moment so that the install wizard does not flash
    // past it; the passive run has none.
    if (!setup.uninstalling && !setup.passive)
        Sleep(1000);
    closeSplash();
    return focusSet ? FALSE : TRUE;
}

// A focus left inside a hidden page makes the dialog manager's mnemonic search
// (Alt+letter, a typed character) loop for ever: it never meets that window again.
void switchPage(int from, int to)
{
    HWND leaving = wizard.pageTable[from].window;
    ShowWindow(leaving, SW_HIDE);
    ShowWindow(wizard.pageTable[to].window, SW_SHOW);
    HWND focus = GetFocus();
    if (focus == leaving || IsChild(leaving, focus))
        SetFocus(nullptr);
}

// The header image at the screen's resolution, in the top right corner.
void showHeaderImage(int dpi)
{
    showBitmap(setup.frameWindow, IDC_HEADER_IMAGE, loadBitmapAtDpi(IDB_HEADER, dpi));
}

// Moved to a monitor of another resolution: the dialog manager lays the
// controls out again; the fonts and the art are the frame's own.
void onDpiChanged(int dpi)
{
    DeleteObject(wizard.titleFont);
    DeleteObject(wizard.bigTitleFont);
    createFonts(dpi);
    showHeaderImage(dpi);
    InvalidateRect(setup.frameWindow, nullptr, TRUE);
}

}  // namespace

DLGPROC pageProcedure(int pageId)
{
    return pageId >= 0 && pageId < PageCount ? pageKinds[pageId].procedure : nullptr;
}

void enableFrameButton(int id, bool enabled)
{
    EnableWindow(GetDlgItem(setup.frameWindow, id), enabled);
}

PlaceRect placeholderRect(int controlId)
{
    RECT screen = {};
    GetWindowRect(GetDlgItem(setup.frameWindow, controlId), &screen);
    POINT corner = {screen.left, screen.top};
    ScreenToClient(setup.frameWindow, &corner);
    return {corner.x, corner.y, screen.right - screen.left, screen.bottom - screen.top};
}

void createFonts(int dpi)
{
    // Pixel heights at 96 DPI, scaled as the dialog font is, so that a title
    // never comes out smaller than the text below it. The face is the dialog
    // font's, which the system can scale; the header face only stands in for
    // a frame without a font of its own.
    LOGFONTA font = {};
    HFONT dialogFont = reinterpret_cast<HFONT>(SendMessageA(setup.frameWindow, WM_GETFONT, 0, 0));
    LOGFONTA dialogFace = {};
    if (dialogFont && GetObjectA(dialogFont, sizeof dialogFace, &dialogFace) && dialogFace.lfFaceName[0])
        copyField(font.lfFaceName, dialogFace.lfFaceName);
    else
        loadText(IDS_HEADER_FONT, font.lfFaceName, LF_FACESIZE);
    font.lfHeight = -scaleToDpi(12, dpi);
    font.lfWeight = FW_BOLD;
    wizard.titleFont = CreateFontIndirectA(&font);
    font.lfHeight = -scaleToDpi(15, dpi);
    wizard.bigTitleFont = CreateFontIndirectA(&font);
}

bool createPages()
{
    // The progress page's bar needs its window class before that page exists.
    initCommonControls(ICC_PROGRESS_CLASS);
    PlaceRect pageArea = placeholderRect(IDC_PAGE_AREA);
    PlaceRect wholeArea = placeholderRect(IDC_WHOLE_AREA);
    for (int id = 0; id < PageCount; ++id) {
        wizard.pageTable[id] = {-1, nullptr};
        if (!static_cast<uint8_t>(setup.pageEnableTable[id].enabled))
            continue;
        const PageKind& kind = pageKinds[id];
        HWND page = CreateDialogParamA(setup.instance, MAKEINTRESOURCEA(kind.templateId), setup.frameWindow,
                                       kind.procedure, 0);
        wizard.pageTable[id] = {id, page};
        if (!page)
            return false;
        const PlaceRect& area = (kind.flags & WholeArea) ? wholeArea : pageArea;
        if (!MoveWindow(page, area.left, area.top, area.width, area.height, FALSE))
            return false;
    }
    return true;
}

bool initFrame()
{
    int dpi = screenDpi(setup.frameWindow);
    createFonts(dpi);
    if (!createPages()) {
        showMessage(setup.splashWindow, Status::InitializationFailed);
        return false;
    }
    char caption[TextWidth];
    loadProductText(setup.uninstalling ? IDS_CAPTION_UNINSTALL : IDS_CAPTION_SETUP, caption, sizeof caption);
    SetWindowTextA(setup.frameWindow, caption);
    const char* iconId = MAKEINTRESOURCEA(setup.uninstalling ? IDI_UNINSTALL : IDI_SETUP);
    HICON icon = LoadIconA(setup.instance, iconId);
    SendMessageA(setup.frameWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    // The caption's own size from the group, not the large image shrunk.
    HICON smallIcon = static_cast<HICON>(LoadImageA(setup.instance, iconId, IMAGE_ICON, GetSystemMetrics(SM_CXSMICON),
                                                GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    if (smallIcon)
        SendMessageA(setup.frameWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    showHeaderImage(dpi);
    makeOwnerDrawn(setup.frameWindow, IDC_HEADER_TITLE);
    makeOwnerDrawn(setup.frameWindow, IDC_HEADER_SUBTITLE);
    setItemText(setup.frameWindow, IDC_BRAND, IDS_BRAND);
    return true;
}

int goBack(int position)
{
    if (position < 0 || position >= PageCount)
        return position;
    for (int earlier = position - 1; earlier >= 0; --earlier) {
        if (wizard.pageTable[earlier].window) {
            switchPage(position, earlier);
            return earlier;
        }
    }
    return position;
}

int goNext(int position)
{
    if (position == FinishPage) {
        endFrame();
        return position;
    }
    if (position < 0 || position >= PageCount)
        return position;
    for (int later = position + 1; later < PageCount; ++later) {
        if (wizard.pageTable[later].window) {
            switchPage(position, later);
            return later;
        }
    }
    return position;
}

void activatePage(int position)
{
    int pageId = pageIdAt(position);
    if (pageId < 0 || !wizard.pageTable[position].window)
        return;
    const PageKind& kind = pageKinds[pageId];
    if (!(kind.flags & Activates))
        return;
    HWND page = wizard.pageTable[position].window;
    bool allowed = kind.nextAllowed ? kind.nextAllowed() : true;
    applyButton(IDC_BACK, kind.back, allowed);
    applyButton(IDC_NEXT, kind.next, allowed);
    applyButton(IDC_CANCEL, kind.cancel, allowed);
    int mode = setup.uninstalling ? 1 : 0;
    loadHeaderText(kind.title[mode], kind.flags & TitleFormatted, setup.headerTitle);
    loadHeaderText(kind.subtitle[mode], kind.flags & SubtitleFormatted, setup.headerSubtitle);
    focusControl(page, kind);
    if (kind.flags & Repaints)
        InvalidateRect(setup.frameWindow, nullptr, TRUE);
    if (kind.onActivate)
        kind.onActivate(page);
}

INT_PTR CALLBACK frameProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        return onInitDialog(window);
    case WM_PAINT:
        paintHeaderBand(window);
        return TRUE;
    case WM_DRAWITEM:
        drawHeaderLine(reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return TRUE;
    case WM_COMMAND:
        onCommand(LOWORD(wParam), lParam == 0);
        return TRUE;
    case WM_DPICHANGED:
        onDpiChanged(LOWORD(wParam));
        return FALSE;
    case WM_WIZARD_LOG_LINES:
        addLogLines(reinterpret_cast<const char(*)[TextWidth]>(lParam), static_cast<int>(wParam));
        return TRUE;
    case WM_WIZARD_FINAL_TEXTS:
        setHeaderTexts(LOWORD(wParam), HIWORD(wParam));
        EnableWindow(GetDlgItem(window, static_cast<int>(lParam)), TRUE);
        wizard.completed = lParam == IDC_NEXT;
        // The passive run asks nothing, not even for Finish.
        if (setup.passive)
            endFrame();
        return TRUE;
    default:
        return FALSE;
    }
}

bool runWizard(LPTHREAD_START_ROUTINE worker)
{
    wizard = WizardState{};
    wizard.worker = worker;
    wizard.currentPage = PageCount;
    if (DialogBoxParamA(setup.instance, MAKEINTRESOURCEA(IDD_FRAME), nullptr, frameProc, 0) == -1)
        closeSplash();
    return wizard.completed;
}
