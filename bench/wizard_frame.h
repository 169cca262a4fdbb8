/* What the bench's wizard drivers share: the frame they drive, which page
 * it shows, and a press of its Next button. */
#include <windows.h>

#define IDC_NEXT 1003

static HWND frame;

/* The frame's page on show holds the control with this id. */
static int pageShown(int controlId)
{
    HWND child;
    for (child = GetWindow(frame, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
        if ((GetWindowLongA(child, GWL_STYLE) & WS_VISIBLE) && GetDlgItem(child, controlId))
            return 1;
    return 0;
}

static void pressNext(void)
{
    PostMessageA(frame, WM_COMMAND, MAKEWPARAM(IDC_NEXT, BN_CLICKED), (LPARAM)GetDlgItem(frame, IDC_NEXT));
}
