#pragma once
// The registry keys and file types an install writes and its uninstall
// removes, named once so that the two never drift apart.

// Below HKEY_LOCAL_MACHINE; %s is the product name.
constexpr const char ProductKeyFormat[] = "Software\\%s";
constexpr const char UninstallKeyFormat[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s";
// Below HKEY_LOCAL_MACHINE: where the Windows 95 family keeps its folders.
constexpr const char CurrentVersionKey[] = "Software\\Microsoft\\Windows\\CurrentVersion";

// The product's document types below HKEY_CLASSES_ROOT, each opened by its program.
struct DocumentFileType {
    const char* extension;
    const char* progId;
    const char* program;
};
constexpr DocumentFileType documentFileTypes[] = {
    {".vxr", "Vorlix_vxr", "vxplayer.exe"},
    {".vxw", "Vorlix_vxw", "vxboard.exe"},
    {".vot", "Vorlix_vote", "vxpolledit.exe"},
};
