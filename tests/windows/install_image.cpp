// A module with the stub's resources that the worker tests make the running
// instance: its string table gives the texts, its file carries the package.
#include <windows.h>

extern "C" __declspec(dllexport) int installImage()
{
    return 1;
}
