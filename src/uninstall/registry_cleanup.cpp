// Removes the registry keys an install writes for the product itself.
#include "uninstall/registry_cleanup.h"
#include <cstdio>
#include "app/registry_names.h"
#include "app/setup_state.h"

namespace {

bool deleteSingleKey(HKEY root, const char* format, const char* name)
{
    char path[PathWidth];
    int length = snprintf(path, sizeof path, format, name);
    if (length < 0 || length >= PathWidth)
        return false;
    return RegDeleteKeyA(root, path) == ERROR_SUCCESS;
}

}  // namespace

bool deleteKeyTree(HKEY root, const char* path)
{
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    char className[MAX_PATH];
    DWORD classLength = sizeof className;
    DWORD subkeys = 0;
    LONG queried = RegQueryInfoKeyA(key, className, &classLength, nullptr, &subkeys, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr);
    if (queried == ERROR_SUCCESS && subkeys > 0) {
        // Each deletion moves the next subkey to the front; a subkey that
        // stays is passed over, and the delete of this key then fails.
        DWORD index = 0;
        char name[256];
        while (RegEnumKeyA(key, index, name, sizeof name) == ERROR_SUCCESS) {
            char child[PathWidth];
            int length = snprintf(child, sizeof child, "%s\\%s", path, name);
            if (length < 0 || length >= PathWidth || !deleteKeyTree(root, child))
                ++index;
        }
    }
    RegCloseKey(key);
    return RegDeleteKeyA(root, path) == ERROR_SUCCESS;
}

bool removeFileType(const char* extension, const char* progId)
{
    bool extensionRemoved = RegDeleteKeyA(HKEY_CLASSES_ROOT, extension) == ERROR_SUCCESS;
    bool progIdRemoved = deleteKeyTree(HKEY_CLASSES_ROOT, progId);
    return extensionRemoved && progIdRemoved;
}

bool removeRegistryEntries()
{
    char productName[NameWidth];
    copyField(productName, setup.productName);
    // Every step runs whatever the earlier ones gave.
    bool removed = deleteSingleKey(HKEY_LOCAL_MACHINE, ProductKeyFormat, productName);
    removed &= deleteSingleKey(HKEY_LOCAL_MACHINE, UninstallKeyFormat, productName);
    for (const DocumentFileType& type : documentFileTypes)
        removed &= removeFileType(type.extension, type.progId);
    return removed;
}
