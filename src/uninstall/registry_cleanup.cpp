// Removes the registry keys an install writes for the product itself.
#include "uninstall/registry_cleanup.h"
#include <cstdio>
#include "app/registry_names.h"
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "format/paths.h"
#include "format/registrations.h"

namespace {

bool deleteSingleKey(HKEY root, const char* format, const char* name)
{
    char path[PathWidth];
    int length = snprintf(path, sizeof path, format, name);
    if (length < 0 || length >= PathWidth)
        return false;
    return RegDeleteKeyA(root, path) == ERROR_SUCCESS;
}

// The unnamed value of a key below HKEY_CLASSES_ROOT; false when the key or
// its value is missing or does not fit.
bool readClassDefault(const char* path, char (&text)[FileTypeCommandWidth])
{
    HKEY key;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    bool read = readRegistryText(key, nullptr, text, sizeof text);
    RegCloseKey(key);
    return read;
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

namespace {

// Whether the extension key still names the type's ProgID.
bool extensionOwned(const Registration& type)
{
    char value[FileTypeCommandWidth];
    return readClassDefault(type.extension, value) && sameTextIgnoringCase(value, type.progId);
}

// Whether the ProgID's open command still starts the type's program in folder.
bool progIdOwned(const Registration& type, const char* folder)
{
    char commandKey[PathWidth];
    char command[FileTypeCommandWidth];
    char value[FileTypeCommandWidth];
    int length = snprintf(commandKey, sizeof commandKey, ProgIdCommandKeyFormat, type.progId);
    return length > 0 && length < PathWidth && fileTypeCommand(type, folder, command) &&
           readClassDefault(commandKey, value) && sameTextIgnoringCase(value, command);
}

bool keyExists(const char* format, const char* name)
{
    char path[PathWidth];
    int length = snprintf(path, sizeof path, format, name);
    HKEY key;
    if (length < 0 || length >= PathWidth || RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

}  // namespace

bool removeFileType(const Registration& type, const char* folder)
{
    char value[FileTypeCommandWidth];
    bool extensionRemoved = false;
    if (readClassDefault(type.extension, value))
        extensionRemoved =
            !extensionOwned(type) || RegDeleteKeyA(HKEY_CLASSES_ROOT, type.extension) == ERROR_SUCCESS;

    char commandKey[PathWidth];
    char command[FileTypeCommandWidth];
    bool progIdRemoved = false;
    int length = snprintf(commandKey, sizeof commandKey, ProgIdCommandKeyFormat, type.progId);
    if (length > 0 && length < PathWidth && fileTypeCommand(type, folder, command) &&
        readClassDefault(commandKey, value))
        progIdRemoved = !sameTextIgnoringCase(value, command) || deleteKeyTree(HKEY_CLASSES_ROOT, type.progId);
    return extensionRemoved && progIdRemoved;
}

bool productRegistryRemains()
{
    char productName[NameWidth];
    copyField(productName, setup.productName);
    if (keyExists(ProductKeyFormat, productName) || keyExists(UninstallKeyFormat, productName))
        return true;
    for (const RegistrationNode* node = setup.registrations.head; node; node = node->next)
        if (node->entry.kind == FileTypeKind && (extensionOwned(node->entry) || progIdOwned(node->entry, setup.installDir)))
            return true;
    return false;
}

bool removeRegistryEntries()
{
    char productName[NameWidth];
    copyField(productName, setup.productName);
    // Every step runs whatever the earlier ones gave.
    bool removed = deleteSingleKey(HKEY_LOCAL_MACHINE, ProductKeyFormat, productName);
    removed &= deleteSingleKey(HKEY_LOCAL_MACHINE, UninstallKeyFormat, productName);
    // The file types the record lists; the components stay registered.
    for (const RegistrationNode* node = setup.registrations.head; node; node = node->next)
        if (node->entry.kind == FileTypeKind)
            removed &= removeFileType(node->entry, setup.installDir);
    return removed;
}
