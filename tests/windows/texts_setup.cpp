// A stand-in for a setup in the unattended run: it sends its host every
// stored text of the test table as a "Copy file" message, then "Completed",
// each the way the setup sends them (the text and one terminating NUL).
#include <windows.h>
#include <cstdlib>
#include <cstring>
#include "stored_texts.h"

namespace {

void send(HWND host, DWORD code, const char* text)
{
    COPYDATASTRUCT data = {code, static_cast<DWORD>(strlen(text) + 1), const_cast<char*>(text)};
    SendMessageA(host, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

}  // namespace

// Started as "SETUP -d host HANDLE", as a host starts a setup.
int main(int argc, char** argv)
{
    if (argc < 4 || strcmp(argv[1], "-d") != 0)
        return 1;
    HWND host = reinterpret_cast<HWND>(static_cast<INT_PTR>(_strtoi64(argv[3], nullptr, 10)));
    for (const StoredText& text : storedTexts)
        send(host, 0x50003, text.stored);
    send(host, 0x00000, "Completed");
    return 0;
}
