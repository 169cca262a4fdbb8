// A module whose file the package reader tests read as the running image.
#include <windows.h>

extern "C" __declspec(dllexport) int packageImage()
{
    return 1;
}
