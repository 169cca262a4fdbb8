#include "package/package_reader.h"
#include <shlobj.h>
#include <cstdio>
#include <cstring>
#include "app/own_image.h"
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "app/string_table.h"
#include "format/file_words.h"
#include "format/package_format.h"
#include "format/paths.h"
#include "format/solid_area.h"
#include "resources/resource.h"

bool loadLicenseText()
{
    HRSRC resource = FindResourceA(setup.instance, MAKEINTRESOURCEA(IDR_LICENSE), "TEXT");
    if (!resource)
        return false;
    HGLOBAL loaded = LoadResource(setup.instance, resource);
    if (!loaded)
        return false;
    const char* text = static_cast<const char*>(LockResource(loaded));
    if (!text)
        return false;
    // Up to the first NUL or the resource's end; a longer text is cut to the field.
    size_t limit = SizeofResource(setup.instance, resource);
    if (limit > sizeof setup.licenseText - 1)
        limit = sizeof setup.licenseText - 1;
    size_t length = strnlen(text, limit);
    memcpy(setup.licenseText, text, length);
    setup.licenseText[length] = '\0';
    FreeResource(loaded);
    return true;
}

bool readSetupPackage()
{
    // The instance's own file: the stub as run, with the package behind it.
    // Held from here to the end, so that the install reads what is checked here.
    char imagePath[MAX_PATH];
    DWORD pathLength = GetModuleFileNameA(setup.instance, imagePath, sizeof imagePath);
    if (pathLength == 0 || pathLength >= sizeof imagePath || !holdImage(imagePath))
        return false;
    FILE* image = openHeldImage();
    if (!image)
        return false;
    uint32_t stubSize = patchSlot.stubSize;
    if (!seekTo(image, stubSize)) {
        fclose(image);
        return false;
    }
    char uninstallFormat[TextWidth];
    loadText(IDS_UNINSTALL_SHORTCUT, uninstallFormat, sizeof uninstallFormat);
    // Every packed name is checked here, so a damaged package is refused
    // before the wizard or the unattended run creates anything.
    // So are the registrations behind the file area, and the solid area's
    // index behind them.
    bool read = readPackageLists(image, stubSize, uninstallFormat, setup) && checkFileArea(image);
    uint64_t extensionsStart = read ? tellPosition(image) : 0;
    bool registrationsFound = false;
    read = read && readPackageRegistrations(image, setup, nullptr, &registrationsFound) &&
           readPackageSolidArea(image, uint64_t(setup.fileAreaOffset), extensionsStart, registrationsFound,
                                setup.solidArea);
    fclose(image);
    if (!read)
        return false;

    if (!loadLicenseText())
        return false;
    if (!setup.createGroupLinks)
        return true;
    if (!getSpecialFolderPath(setup.programsFolder, setup.ntFamily ? CSIDL_COMMON_PROGRAMS : CSIDL_PROGRAMS))
        return false;
    if (!ensureTrailingBackslash(setup.programsFolder))
        return false;
    return listSubfolders(setup.programsFolder) != -1;
}
