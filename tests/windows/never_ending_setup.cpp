// A stand-in for a setup that hangs: it sends nothing and outlasts any
// time-out a host test gives it.
#include <windows.h>

int main()
{
    Sleep(INFINITE);
    return 0;
}
