#include "install/registry_entries.h"
#include <cstdio>
#include <cstring>
#include "app/setup_state.h"

namespace {

struct RegistryValue {
    const char* name;
    const char* text;
};

// Creates or opens the key below HKEY_LOCAL_MACHINE and writes the values in
// order as REG_SZ, the NUL counted; the first value that fails ends it.
template <size_t N>
bool writeValues(const char* keyPath, const RegistryValue (&values)[N])
{
    HKEY key;
    DWORD disposition;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return false;
    for (const RegistryValue& value : values) {
        if (RegSetValueExA(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text),
                           static_cast<DWORD>(strlen(value.text) + 1)) != ERROR_SUCCESS) {
            RegCloseKey(key);
            return false;
        }
    }
    RegCloseKey(key);
    return true;
}

// installDir and a file name below it; long enough for any field of the header.
struct FolderText {
    char text[PathWidth + CommentsWidth];
};

FolderText joined(const char* format, const char* first, const char* second)
{
    FolderText joinedText;
    snprintf(joinedText.text, sizeof joinedText.text, format, first, second);
    return joinedText;
}

}  // namespace

bool writeProductKey()
{
    char keyPath[PathWidth];
    snprintf(keyPath, sizeof keyPath, "Software\\%s", setup.productName);
    char installPath[PathWidth];
    copyField(installPath, setup.installDir);
    size_t length = strlen(installPath);
    if (length && installPath[length - 1] == '\\')
        installPath[length - 1] = '\0';
    FolderText exe = joined("%s%s", setup.installDir, setup.mainExe);
    const RegistryValue values[] = {
        {"InstallPath", installPath},
        {"Exe", exe.text},
        {"Version", setup.productVersion},
        {"GUID", setup.productId},
    };
    return writeValues(keyPath, values);
}

bool writeUninstallEntry()
{
    char keyPath[PathWidth];
    snprintf(keyPath, sizeof keyPath, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\%s",
             setup.productName);
    FolderText uninstaller = joined("\"%s%s\"", setup.installDir, "Uninstall.exe");
    FolderText icon = joined("%s%s", setup.installDir, setup.mainExe);
    FolderText readme = joined("file://%s%s", setup.installDir, setup.readme);
    const RegistryValue values[] = {
        {"DisplayName", setup.displayName},
        {"UninstallString", uninstaller.text},
        {"DisplayIcon", icon.text},
        {"Publisher", setup.publisher},
        {"URLInfoAbout", setup.urlInfoAbout},
        {"DisplayVersion", setup.displayVersion},
        {"Contact", setup.contact},
        {"HelpLink", setup.helpLink},
        {"HelpTelephone", setup.helpTelephone},
        {"Readme", readme.text},
        {"URLUpdateInfo", setup.urlUpdateInfo},
        {"ProductID", setup.productId},
        {"Comments", setup.comments},
    };
    return writeValues(keyPath, values);
}
