/* The system libraries of an unattended install and nothing else: the same
 * imports as the setup stub, one COM start (which makes the apartment's
 * hidden window, as registering components and making links do), no work.
 * Its peak memory is the floor under the installer's. */
#include <windows.h>
#include <shlobj.h>

int main(void)
{
    char folder[MAX_PATH];
    SHGetSpecialFolderPathA(NULL, folder, CSIDL_PROGRAMS, FALSE);
    RegCloseKey(NULL);
    GetStockObject(WHITE_BRUSH);
    SendMessageA(NULL, WM_NULL, 0, 0);
    CoInitialize(NULL);
    CoUninitialize();
    return 0;
}
