#include "install/components.h"
#include <shlobj.h>
#include <cstdio>
#include <cstring>
#include <iterator>
#include "app/library_search.h"
#include "app/setup_state.h"
#include "app/shell_helpers.h"
#include "format/paths.h"
#include "format/registrations.h"

namespace {

// The Sample Grabber's class id, in its keys and as the value of its filter instance.
#define SAMPLE_GRABBER_CLSID "{C1F400A0-3F08-11D3-9F0B-006008039E37}"
const char SampleGrabberClass[] = SAMPLE_GRABBER_CLSID;
const char SampleGrabberKey[] = "CLSID\\" SAMPLE_GRABBER_CLSID;
const char SampleGrabberServerKey[] = "CLSID\\" SAMPLE_GRABBER_CLSID "\\InprocServer32";
// The Sample Grabber's instance under the DirectShow filter category.
const char SampleGrabberInstanceKey[] = "CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\" SAMPLE_GRABBER_CLSID;
#undef SAMPLE_GRABBER_CLSID

// DirectShow filter description, version 2: normal merit, an input and an
// output pin, each taking any media type (all four type references point to
// the null class id at offset 96).
const unsigned char sampleGrabberFilterData[112] = {
    0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    '0', 'p', 'i', '3', 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, '0', 't', 'y', '3', 0x00, 0x00, 0x00, 0x00,
    0x60, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, '1', 'p', 'i', '3', 0x08, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    '0', 't', 'y', '3', 0x00, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00, 0x60, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// COM for the span of one operation, released on every way out.
struct ComScope {
    bool active;
    explicit ComScope(bool wanted) : active(wanted)
    {
        if (active)
            CoInitialize(nullptr);
    }
    ~ComScope()
    {
        if (active)
            CoUninitialize();
    }
};

HKEY createClassKey(const char* path)
{
    HKEY key;
    DWORD disposition;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, path, 0, nullptr, 0, KEY_WRITE, nullptr, &key, &disposition) !=
        ERROR_SUCCESS)
        return nullptr;
    return key;
}

bool setText(HKEY key, const char* name, const char* text)
{
    return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                          static_cast<DWORD>(strlen(text) + 1)) == ERROR_SUCCESS;
}

// Creates a key below HKEY_CLASSES_ROOT and sets its unnamed value.
bool setClassDefault(const char* path, const char* text)
{
    HKEY key = createClassKey(path);
    if (!key)
        return false;
    bool set = setText(key, nullptr, text);
    RegCloseKey(key);
    return set;
}

// Whether two paths name the same file, compared as full paths without regard to case.
bool sameFile(const char* a, const char* b)
{
    char fullA[PathWidth];
    char fullB[PathWidth];
    DWORD lengthA = GetFullPathNameA(a, sizeof fullA, fullA, nullptr);
    DWORD lengthB = GetFullPathNameA(b, sizeof fullB, fullB, nullptr);
    return lengthA != 0 && lengthA < sizeof fullA && lengthB != 0 && lengthB < sizeof fullB &&
           lstrcmpiA(fullA, fullB) == 0;
}

// The module's source in the installation folder and its place: the system
// folder under its own name, or the source itself for a module left in place.
bool modulePaths(const Registration& entry, char (&source)[PathWidth], char (&destination)[PathWidth])
{
    if (!joinPath(source, setup.installDir, entry.module))
        return false;
    if (entry.placement == ModuleInPlace) {
        copyField(destination, source);
        return true;
    }
    char folder[PathWidth];
    return systemFolder(folder) && joinPath(destination, folder, entry.module);
}

bool loaded(HMODULE module)
{
    return reinterpret_cast<INT_PTR>(module) >= 32;
}

// Loads a module, calls one of its entry points without arguments and
// releases it; false when the module or the entry point cannot be had.
bool callModuleEntry(const char* path, const char* name, HRESULT* result)
{
    HMODULE library = loadModuleFile(path);
    if (!loaded(library))
        return false;
    using ModuleEntry = HRESULT(STDAPICALLTYPE*)();
    ModuleEntry entry = reinterpret_cast<ModuleEntry>(reinterpret_cast<void*>(GetProcAddress(library, name)));
    if (entry)
        *result = entry();
    FreeLibrary(library);
    return entry != nullptr;
}

}  // namespace

bool systemFolder(char* out)
{
    return systemFolderPath(out, CSIDL_SYSTEM, "SystemRoot", "system");
}

bool registerSampleGrabber(const Registration& entry)
{
    char source[PathWidth];
    char destination[PathWidth];
    if (!modulePaths(entry, source, destination))
        return false;
    // The system's own copy wins; the packaged one then goes. Installed into
    // the system folder itself, the packaged file is that copy: deleting the
    // "source" would delete the only one.
    if (!sameFile(source, destination)) {
        if (!fileExists(destination)) {
            if (!MoveFileA(source, destination))
                return false;
        } else if (!DeleteFileA(source)) {
            return false;
        }
    }
    if (!setClassDefault(SampleGrabberKey, "Sample Grabber"))
        return false;

    // Neither the server key nor the instance key failing to be created is a failure.
    if (HKEY server = createClassKey(SampleGrabberServerKey)) {
        if (!setText(server, nullptr, destination)) {
            RegCloseKey(server);
            return false;
        }
        bool threading = setText(server, "ThreadingModel", "Both");
        RegCloseKey(server);
        if (!threading)
            return false;
    }
    HKEY instance = createClassKey(SampleGrabberInstanceKey);
    if (!instance)
        return true;
    bool written = setText(instance, "CLSID", SampleGrabberClass) &&
                   RegSetValueExA(instance, "FilterData", 0, REG_BINARY, sampleGrabberFilterData,
                                  sizeof sampleGrabberFilterData) == ERROR_SUCCESS &&
                   setText(instance, "FriendlyName", "SampleGrabber");
    RegCloseKey(instance);
    return written;
}

bool registerModule(const Registration& entry)
{
    ComScope com(entry.withCom != 0);
    char source[PathWidth];
    char destination[PathWidth];
    if (!modulePaths(entry, source, destination))
        return false;
    // A module already in the system folder is registered as it is.
    if (entry.placement != ModuleInPlace && !fileExists(destination)) {
        BOOL placed = entry.placement == ModuleCopied ? CopyFileA(source, destination, FALSE)
                                                      : MoveFileA(source, destination);
        if (!placed)
            return false;
    }
    HRESULT result = E_FAIL;
    if (entry.kind == ServerKind)
        return callModuleEntry(destination, "DllRegisterServer", &result) && result >= 0;
    // A named entry point succeeded once it ran, whatever it returned.
    return callModuleEntry(destination, entry.entryPoint, &result);
}

bool registerFileType(const Registration& entry)
{
    char key[PathWidth];
    char icon[PathWidth];
    char text[FileTypeCommandWidth];
    if (!setClassDefault(entry.extension, entry.progId))
        return false;
    if (entry.description[0] && !setClassDefault(entry.progId, entry.description))
        return false;
    if (!joinPath(icon, setup.installDir, entry.icon[0] ? entry.icon : entry.program))
        return false;
    snprintf(key, sizeof key, ProgIdIconKeyFormat, entry.progId);
    snprintf(text, sizeof text, "%s,%d", icon, static_cast<int>(entry.iconIndex));
    if (!setClassDefault(key, text))
        return false;
    snprintf(key, sizeof key, ProgIdCommandKeyFormat, entry.progId);
    return fileTypeCommand(entry, setup.installDir, text) && setClassDefault(key, text);
}

bool runRegistration(const Registration& entry)
{
    switch (entry.kind) {
    case SampleGrabberKind:
        return registerSampleGrabber(entry);
    case ServerKind:
    case EntryPointKind:
        return registerModule(entry);
    case FileTypeKind:
        return registerFileType(entry);
    }
    return false;
}

bool registerComponents()
{
    // Every registration runs whatever the earlier ones returned; none at all is no failure.
    bool all = true;
    for (const RegistrationNode* node = setup.registrations.head; node; node = node->next)
        all = runRegistration(node->entry) && all;
    return all;
}
