#include "checks/existing_install.h"
#include <windows.h>
#include <shlobj.h>
#include <cstdio>
#include <cstring>
#include "app/registry_names.h"
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "format/paths.h"
#include "report/status_report.h"

namespace {

constexpr DWORD KeyVersionWidth = 20;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The version key: from the first digit, the longest run of digits and dots.
const char* versionKey(const char* text, size_t* length)
{
    while (*text && !isDigit(*text))
        ++text;
    size_t n = 0;
    while (isDigit(text[n]) || text[n] == '.')
        ++n;
    *length = n;
    return text;
}

void enablePage(PageId page, bool enabled)
{
    for (PageEnable& row : setup.pageEnableTable)
        if (row.pageId == page)
            row.enabled = enabled ? 1 : 0;
}

// Pages not named keep their start value.
void setPages(bool folderLocked)
{
    if (setup.uninstalling) {
        static const PageId installPages[] = {WelcomePage,      LicensePage, DestinationPage,
                                              ProgramGroupPage, TasksPage,   ReadyPage};
        for (PageId page : installPages)
            enablePage(page, false);
        return;
    }
    // The stub's own licence resource is empty: only a setup built with a
    // licence of its own asks for it to be accepted.
    enablePage(LicensePage, setup.licenseText[0] != '\0');
    enablePage(DestinationPage, !folderLocked);
    enablePage(ProgramGroupPage, setup.createGroupLinks != 0);
    enablePage(TasksPage, setup.serverAddressOption != 0);
    enablePage(UninstallPage, false);
}

}  // namespace

bool readProductKey(char* path, char* version, char* id)
{
    char productName[NameWidth];
    copyField(productName, setup.productName);
    char keyName[PathWidth];
    snprintf(keyName, sizeof keyName, ProductKeyFormat, productName);
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    char keyPath[PathWidth];
    char keyVersion[KeyVersionWidth];
    char keyId[NameWidth];
    bool read = readRegistryText(key, "InstallPath", keyPath, sizeof keyPath) &&
                readRegistryText(key, "Version", keyVersion, sizeof keyVersion) &&
                readRegistryText(key, "GUID", keyId, sizeof keyId);
    RegCloseKey(key);
    if (!read)
        return false;
    memcpy(path, keyPath, sizeof keyPath);
    memcpy(version, keyVersion, sizeof keyVersion);
    memcpy(id, keyId, sizeof keyId);
    return true;
}

int compareVersions(const char* first, const char* second)
{
    size_t firstLength;
    size_t secondLength;
    const char* a = versionKey(first, &firstLength);
    const char* b = versionKey(second, &secondLength);
    for (size_t i = 0;; ++i) {
        unsigned char ca = i < firstLength ? static_cast<unsigned char>(a[i]) : 0;
        unsigned char cb = i < secondLength ? static_cast<unsigned char>(b[i]) : 0;
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (ca == 0)
            return 0;
    }
}

bool programFilesDir(char* out)
{
    return systemFolderPath(out, CSIDL_PROGRAM_FILES, "ProgramFilesDir", nullptr);
}

void defaultInstallDir(char* out)
{
    char base[PathWidth];
    if (!programFilesDir(base))
        strcpy(base, "C:");
    // A folder that does not fit is offered empty rather than cut.
    if (!joinPath(out, PathWidth, base, setup.folderName))
        out[0] = '\0';
}

bool detectExistingInstall()
{
    char keyPath[PathWidth];
    char keyVersion[KeyVersionWidth];
    char keyId[NameWidth];
    bool found = readProductKey(keyPath, keyVersion, keyId);
    // An id that differs only in letter case is another product.
    bool sameProduct = found && strcmp(keyId, setup.productId) == 0;
    bool folderLocked = false;

    if (setup.uninstalling) {
        if (found && !sameProduct)
            setup.cleanRegistry = 0;
        else if (sameProduct && compareVersions(keyVersion, setup.productVersion) != 0)
            setup.cleanRegistry = 0;
        else if (sameProduct && !sameTextIgnoringCase(keyPath, setup.installDir)) {
            // The registry names this very version elsewhere: this folder is not the installation.
            reportStatus(setup.splashWindow, Status::InitializationFailed);
            return false;
        }
    } else if (!sameProduct) {
        defaultInstallDir(setup.installDir);
    } else {
        switch (compareVersions(keyVersion, setup.productVersion)) {
        case -1:
            // Unasked, an update goes on.
            if (showMessage(setup.splashWindow, Status::OlderVersionInstalled) == IDCANCEL)
                return false;
            folderLocked = true;
            break;
        case 1:
            // Over a newer version nothing is a safe default: unasked, it is refused.
            if (!questionsAsked()) {
                reportStatus(setup.splashWindow, Status::NewerVersionRefused);
                return false;
            }
            if (showMessage(setup.splashWindow, Status::NewerVersionInstalled) == IDCANCEL)
                return false;
            break;
        default:
            break;
        }
        copyField(setup.installDir, keyPath);
    }
    setPages(folderLocked);
    return true;
}
