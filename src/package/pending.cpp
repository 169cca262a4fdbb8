// Placeholders that fail until the package reader and the uninstall record land.
#include "package/package_reader.h"
#include "package/uninstaller.h"

bool readSetupPackage() { return false; }
bool loadLicenseText() { return false; }
bool writeUninstaller(const char*, unsigned char*, uint32_t) { return false; }
bool readUninstallRecord() { return false; }
