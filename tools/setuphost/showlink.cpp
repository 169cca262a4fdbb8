// showlink: prints the target and working folder of shell links, read back
// through the shell's own link object (for the demo and for checking by hand).
#include <windows.h>
#include <shlobj.h>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        fputs("usage: showlink LINK.lnk...\n", stderr);
        return 2;
    }
    CoInitialize(nullptr);
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        IShellLinkA* link = nullptr;
        IPersistFile* file = nullptr;
        WCHAR wide[MAX_PATH];
        char target[MAX_PATH] = "";
        char folder[MAX_PATH] = "";
        bool read = SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkA,
                                               reinterpret_cast<void**>(&link))) &&
                    SUCCEEDED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))) &&
                    MultiByteToWideChar(CP_ACP, 0, argv[i], -1, wide, MAX_PATH) != 0 &&
                    SUCCEEDED(file->Load(wide, STGM_READ)) &&
                    SUCCEEDED(link->GetPath(target, MAX_PATH, nullptr, SLGP_RAWPATH)) &&
                    SUCCEEDED(link->GetWorkingDirectory(folder, MAX_PATH));
        if (read) {
            printf("%s\n    target:  %s\n    working: %s\n", argv[i], target, folder);
        } else {
            printf("%s\n    (cannot be read)\n", argv[i]);
            status = 1;
        }
        if (file)
            file->Release();
        if (link)
            link->Release();
    }
    CoUninitialize();
    return status;
}
