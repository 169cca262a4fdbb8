/*
 * Writes an installed product's registry values below HKEY_LOCAL_MACHINE, under a key of its own
 * and under its uninstall entry. Both writers format a key path from setup.productName, fill a
 * table of name and text pairs from setup, and pass it to writeValues. Texts that name a file in
 * the installation folder come from installedFileText. The tables hold pointers only, so these
 * texts must stay in scope until writeValues returns.
 */
#include "install/registry_entries.h"
#include <cstdio>
#include <cstring>
#include "app/registry_names.h"
#include "app/setup_state.h"
#include "format/package_format.h"
#include "format/paths.h"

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
            // Values written before the failing one stay in the key; nothing is rolled back.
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
    // setup.installDir ends with a backslash by now and later joins rely on it, so only the copy
    // is trimmed: "C:\App\" is stored as "C:\App".
    stripTrailingBackslash(installPath);
    FolderText exe = installedFileText("%s", setup.mainExe);
    const RegistryValue values[] = {
        {"InstallPath", installPath},
        {"Exe", exe.text},
        {"Version", setup.productVersion},
        {"GUID", setup.productId},
    };
    return writeValues(keyPath, values);
}

// finishInstall calls this even when writeProductKey failed, and reports one result for both.
bool writeUninstallEntry()
{
    char keyPath[PathWidth];
    snprintf(keyPath, sizeof keyPath, UninstallKeyFormat, setup.productName);
    // The quotes keep a path with spaces together as one program name when the entry is run as a
    // command line.
    FolderText uninstaller = installedFileText("\"%s\"", UninstallerFileName);
    FolderText icon = installedFileText("%s", setup.mainExe);
    FolderText readme = installedFileText("file://%s", setup.readme);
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
