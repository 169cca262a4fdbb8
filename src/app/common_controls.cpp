#include "app/common_controls.h"
#include <commctrl.h>
#include "app/library_search.h"

namespace {

using InitProc = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);

// The library is loaded only when a window needs it: an unattended run shows
// none, and loading it (themes, fonts) costs a process several megabytes.
// Taken from the system folder, never from the folder the setup runs in.
InitProc loadInitProc()
{
    HMODULE library = loadSystemLibrary("comctl32.dll");
    FARPROC proc = library ? GetProcAddress(library, "InitCommonControlsEx") : nullptr;
    return reinterpret_cast<InitProc>(reinterpret_cast<void (*)()>(proc));
}

InitProc initProc;

}  // namespace

bool initCommonControls(DWORD classes)
{
    if (!initProc)
        initProc = loadInitProc();
    if (!initProc)
        return false;
    INITCOMMONCONTROLSEX controls = {sizeof controls, classes};
    return initProc(&controls) != FALSE;
}
