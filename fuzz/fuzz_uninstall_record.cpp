// Reads an uninstall record and the registrations extension behind it, then
// writes what was read and reads it again: the second reading must give the
// same files, folder, links and registrations.
#include <cstring>
#include <string>
#include <vector>
#include "format/uninstall_record.h"
#include "fuzz_input.h"
#include "registration_checks.h"

namespace {

// What a reading gave, item by item of the record's layout (the recorded
// folder and count stay outside: the writer takes them from the setup data).
using Snapshot = std::vector<std::vector<std::string>>;

std::string fieldText(const char* field, size_t width)
{
    if (!memchr(field, 0, width))
        __builtin_trap();
    return field;
}

Snapshot snapshot(const SetupData& data)
{
    Snapshot s;
    for (const RecordItem& item : recordLayout) {
        std::vector<std::string> texts;
        switch (item.kind) {
        case RecordIdentityText:
            texts.push_back(fieldText(data.*item.text, NameWidth));
            break;
        case RecordInstallDir:
            break;
        case RecordInstalledFiles:
            for (const FileNameNode* node = data.installedFiles.head; node; node = node->next)
                texts.push_back(fieldText(node->name, RelativeNameWidth));
            break;
        case RecordLinks: {
            const LinkList& links = data.*item.set->links;
            if (isGroupSection(*item.set))
                texts.push_back(fieldText(data.programsFolder, PathWidth));
            for (const LinkNode* node = links.nodes.head; node; node = node->next)
                texts.push_back(fieldText(node->path, PathWidth));
            if (texts.size() - (isGroupSection(*item.set) ? 1 : 0) != links.count)
                __builtin_trap();
            break;
        }
        }
        s.push_back(texts);
    }
    return s;
}

// Reads the extension at the record's end as the uninstaller does, checks
// what it kept, and reads it again with the fault text the record reader
// does not give: the same outcome and entries, and a damaged one says where
// and why. False for a damaged extension.
bool readRegistrationsBehind(FILE* file, SetupData& data)
{
    uint64_t start = tellPosition(file);
    bool found = false;
    bool ok = readRecordRegistrations(file, data, &found);
    uint64_t end = tellPosition(file);
    registration_checks::checkReading(file, start, ok, found, data.registrations);

    RegistrationList again = {};
    char where[PathWidth + 100] = "";
    const char* rule = nullptr;
    if (!seekTo(file, start))
        return ok;
    ExtensionRead read = readRegistrations(file, again, where, &rule);
    if (read != (found ? ExtensionFound : ok ? ExtensionAbsent : ExtensionDamaged) || tellPosition(file) != end)
        __builtin_trap();
    if (read == ExtensionDamaged ? !where[0] || !rule || !rule[0] : where[0] || rule)
        __builtin_trap();
    // An absent extension stands for the built-in list, which the second
    // reading (straight from the file) does not add.
    if (read != ExtensionAbsent && !registration_checks::sameEntries(data.registrations, again))
        __builtin_trap();
    releaseNodes(again);
    return ok;
}

void readBack(const SetupData& first, const char* recordedFolder, int32_t recordedCount, bool withRegistrations)
{
    SetupData copy;
    memcpy(copy.productName, first.productName, NameWidth);
    memcpy(copy.productVersion, first.productVersion, NameWidth);
    memcpy(copy.mainExe, first.mainExe, NameWidth);
    memcpy(copy.productId, first.productId, NameWidth);
    memcpy(copy.installDir, recordedFolder, PathWidth);
    copy.fileCount = recordedCount;
    memcpy(copy.programsFolder, first.programsFolder, PathWidth);
    // Borrow the nodes; they are released with the first reading.
    copy.installedFiles = first.installedFiles;
    copy.groupLinks = first.groupLinks;
    copy.startMenuLinks = first.startMenuLinks;
    copy.desktopLinks = first.desktopLinks;
    copy.quickLaunchLinks = first.quickLaunchLinks;
    copy.registrations = first.registrations;

    char* written = nullptr;
    size_t writtenSize = 0;
    FILE* file = open_memstream(&written, &writtenSize);
    if (!file)
        return;
    // As the uninstaller image holds them: the record, then the extension.
    bool ok = writeUninstallRecord(file, copy) &&
              (!withRegistrations || writeRegistrations(file, copy.registrations));
    fclose(file);
    if (!ok)
        __builtin_trap();

    // The writer drops one trailing backslash of the folder.
    std::string folder = recordedFolder;
    if (!folder.empty() && folder.back() == '\\')
        folder.pop_back();
    SetupData second;
    file = fmemopen(written, writtenSize, "rb");
    if (file) {
        if (!readUninstallRecordFrom(file, folder.c_str(), second, nullptr, nullptr))
            __builtin_trap();
        if (snapshot(second) != snapshot(first))
            __builtin_trap();
        if (withRegistrations) {
            bool found = false;
            if (!readRecordRegistrations(file, second, &found) || !found ||
                !registration_checks::sameEntries(second.registrations, first.registrations) ||
                tellPosition(file) != writtenSize)
                __builtin_trap();
        }
        fclose(file);
    }
    free(written);
    releaseSetupLists(second);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FILE* file = openInput(bytes, size);
    if (!file)
        return 0;
    SetupData data;
    char recordedFolder[PathWidth] = {};
    int32_t recordedCount = 0;
    bool read = readUninstallRecordFrom(file, nullptr, data, recordedFolder, &recordedCount);
    bool registrations = read && readRegistrationsBehind(file, data);
    fclose(file);
    if (read && recordedCount >= 0)
        readBack(data, recordedFolder, recordedCount, registrations);

    // The same record read for its own folder in other letter case.
    file = openInput(bytes, size);
    if (file) {
        SetupData again;
        for (char* c = recordedFolder; *c; ++c)
            if (*c >= 'a' && *c <= 'z')
                *c = static_cast<char>(*c - 'a' + 'A');
        if (readUninstallRecordFrom(file, recordedFolder, again, nullptr, nullptr) != read)
            __builtin_trap();
        // The same registrations behind it.
        if (read && (readRecordRegistrations(file, again) != registrations ||
                     !registration_checks::sameEntries(again.registrations, data.registrations)))
            __builtin_trap();
        fclose(file);
        releaseSetupLists(again);
    }
    releaseSetupLists(data);
    return 0;
}
