#include "install/registry_entries.h"
#include <cstdio>
#include <cstring>
#include "app/registry_names.h"
#include "app/setup_state.h"
#include "format/package_format.h"
#include "format/paths.h"

namespace {

// A value as written: a text (REG_SZ, its NUL counted) or, with text null, a number (REG_DWORD).
struct RegistryValue {
    const char* name;
    const char* text;
    DWORD number;
};

// Creates or opens the key below HKEY_LOCAL_MACHINE and writes the values in
// order; the first value that fails ends it.
template <size_t N>
bool writeValues(const char* keyPath, const RegistryValue (&values)[N])
{
    HKEY key;
    DWORD disposition;
    if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return false;
    for (const RegistryValue& value : values) {
        LONG written =
            value.text ? RegSetValueExA(key, value.name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.text),
                                        static_cast<DWORD>(strlen(value.text) + 1))
                       : RegSetValueExA(key, value.name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value.number),
                                        sizeof value.number);
        if (written != ERROR_SUCCESS) {
            RegCloseKey(key);
            return false;
        }
    }
    RegCloseKey(key);
    return true;
}

// A text naming a file of installDir, made by format from the file's full path;
// long enough for any field of the header.
struct FolderText {
    char text[PathWidth + CommentsWidth];
};

// A path that joinPath refuses gives an empty text, and the caller still writes its value, as an
// empty string.
FolderText installedFileText(const char* format, const char* name)
{
    char path[PathWidth + NameWidth];
    FolderText folderText = {};
    if (joinPath(path, setup.installDir, name, NameWidth))
        snprintf(folderText.text, sizeof folderText.text, format, path);
    return folderText;
}

}  // namespace

bool writeProductKey()
{
    char keyPath[PathWidth];
    snprintf(keyPath, sizeof keyPath, ProductKeyFormat, setup.productName);
    char installPath[PathWidth];
    copyField(installPath, setup.installDir);
    stripTrailingBackslash(installPath);
    FolderText exe = installedFileText("%s", setup.mainExe);
    const RegistryValue values[] = {
        {"InstallPath", installPath, 0},
        {"Exe", exe.text, 0},
        {"Version", setup.productVersion, 0},
        {"GUID", setup.productId, 0},
    };
    return writeValues(keyPath, values);
}

bool writeUninstallEntry()
{
    char keyPath[PathWidth];
    snprintf(keyPath, sizeof keyPath, UninstallKeyFormat, setup.productName);
    FolderText uninstaller = installedFileText("\"%s\"", UninstallerFileName);
    FolderText quietUninstaller = installedFileText("\"%s\" /S", UninstallerFileName);
    FolderText icon = installedFileText("%s", setup.mainExe);
    FolderText readme = installedFileText("file://%s", setup.readme);
    char location[PathWidth];
    copyField(location, setup.installDir);
    stripTrailingBackslash(location);
    SYSTEMTIME today;
    GetLocalTime(&today);
    char installDate[16];
    snprintf(installDate, sizeof installDate, "%04u%02u%02u", today.wYear, today.wMonth, today.wDay);
    // In KiB, rounded up; a product past 4 TiB shows the largest size the value holds.
    uint64_t kib = (setup.installedBytes + 1023) / 1024;
    DWORD estimatedSize = kib > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<DWORD>(kib);
    const RegistryValue values[] = {
        {"DisplayName", setup.displayName, 0},
        {"UninstallString", uninstaller.text, 0},
        {"DisplayIcon", icon.text, 0},
        {"Publisher", setup.publisher, 0},
        {"URLInfoAbout", setup.urlInfoAbout, 0},
        {"DisplayVersion", setup.displayVersion, 0},
        {"Contact", setup.contact, 0},
        {"HelpLink", setup.helpLink, 0},
        {"HelpTelephone", setup.helpTelephone, 0},
        {"Readme", readme.text, 0},
        {"URLUpdateInfo", setup.urlUpdateInfo, 0},
        {"ProductID", setup.productId, 0},
        {"Comments", setup.comments, 0},
        // What deployment tools and the system's list of programs read besides.
        {"QuietUninstallString", quietUninstaller.text, 0},
        {"InstallLocation", location, 0},
        {"InstallDate", installDate, 0},
        {"EstimatedSize", nullptr, estimatedSize},
        {"NoModify", nullptr, 1},
        {"NoRepair", nullptr, 1},
    };
    return writeValues(keyPath, values);
}
