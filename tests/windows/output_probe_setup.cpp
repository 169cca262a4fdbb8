// A stand-in for a setup in the unattended run that watches its host's
// output. Given a fifth argument, the file the host's output goes to, it
// sends a message, then how many bytes that file holds, a failure, the bytes
// again and "Completed". Without it, it sends a message and a failure.
#include <windows.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void send(HWND host, DWORD code, const char* text)
{
    COPYDATASTRUCT data = {code, static_cast<DWORD>(strlen(text) + 1), const_cast<char*>(text)};
    SendMessageA(host, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// The host has handled every message sent so far: what it wrote is in the file.
void sendOutputSize(HWND host, const char* path)
{
    WIN32_FILE_ATTRIBUTE_DATA attributes = {};
    char text[64];
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &attributes))
        snprintf(text, sizeof text, "output size: unknown");
    else
        snprintf(text, sizeof text, "output size: %lu", attributes.nFileSizeLow);
    send(host, 0x50003, text);
}

}  // namespace

// Started as "SETUP -d host HANDLE [folder PATH]", as a host starts a setup.
int main(int argc, char** argv)
{
    if (argc < 4 || strcmp(argv[1], "-d") != 0)
        return 1;
    HWND host = reinterpret_cast<HWND>(static_cast<INT_PTR>(_strtoi64(argv[3], nullptr, 10)));
    const char* output = argc > 5 ? argv[5] : nullptr;
    send(host, 0x50003, "Copy file: C:\\first.txt");
    if (output)
        sendOutputSize(host, output);
    send(host, 0x40102, "Initializtion failed!");
    if (!output)
        return 0;
    sendOutputSize(host, output);
    send(host, 0x00000, "Completed");
    return 0;
}
