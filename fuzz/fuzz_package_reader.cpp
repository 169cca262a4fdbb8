// Reads a setup package the way the stub does: header and lists, then the
// file area file by file, each stream extracted and skipped by its size, then
// the registrations extension behind it.
#include <cstring>
#include "format/extract.h"
#include "format/file_words.h"
#include "format/package_format.h"
#include "fuzz_input.h"
#include "registration_checks.h"

namespace {

const uint32_t StubSize = 0x6000;

struct Walk {
    FILE* package;
    FILE* sink;
    size_t size;
};

// Each stream the walk meets lies inside the input and starts where the
// walk left the file; it is extracted from there (the walk seeks past it).
bool extractEach(const PackedFileEntry& entry, void* context)
{
    const Walk& walk = *static_cast<const Walk*>(context);
    if (strlen(entry.relativeName) >= PackedFileNameSize)
        __builtin_trap();
    if (entry.streamOffset != tellPosition(walk.package) ||
        entry.streamOffset + entry.compressedSize > walk.size)
        __builtin_trap();
    extractStream(walk.sink, walk.package);
    return true;
}

bool terminated(const char* field, size_t width)
{
    return memchr(field, 0, width) != nullptr;
}

bool listTerminated(const ShortcutList& list)
{
    for (const ShortcutNode* node = list.head; node; node = node->next)
        if (!terminated(node->shortcut.name, ShortcutTextWidth) || !terminated(node->shortcut.target, ShortcutTextWidth))
            return false;
    return true;
}

void readRegistrationsBehind(FILE* package, SetupData& data)
{
    uint64_t start = tellPosition(package);
    PackageFault fault = {};
    bool found = false;
    bool ok = readPackageRegistrations(package, data, &fault, &found);
    // A damaged extension says where and why.
    if (!ok && (!fault.where[0] || !fault.rule || !fault.rule[0] || found))
        __builtin_trap();
    registration_checks::checkReading(package, start, ok, found, data.registrations);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FILE* package = openInput(bytes, size);
    if (!package)
        return 0;
    SetupData data;
    bool read = readPackageLists(package, StubSize, "Uninstall  %s", data);
    if (!terminated(data.productName, NameWidth) || !terminated(data.comments, CommentsWidth) ||
        !terminated(data.programGroup, NameWidth) || !listTerminated(data.groupShortcuts) ||
        !listTerminated(data.quickLaunchShortcuts))
        __builtin_trap();
    if (read) {
        // The lists' bytes and the header are all behind the stub, exactly.
        if (data.fileAreaOffset != static_cast<int32_t>(StubSize + ftell(package)))
            __builtin_trap();
        FILE* sink = fopen("/dev/null", "wb");
        if (sink) {
            Walk walk = {package, sink, size};
            uint64_t areaEnd = 0;
            bool walked = walkFileArea(package, areaEnd, nullptr, extractEach, &walk);
            fclose(sink);
            // The walk leaves the file behind the last stream, inside the input.
            if (walked) {
                if (areaEnd > size || tellPosition(package) != areaEnd)
                    __builtin_trap();
                readRegistrationsBehind(package, data);
            }
        }
    }
    fclose(package);
    releaseSetupLists(data);
    return 0;
}
