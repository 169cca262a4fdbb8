// Reads a setup package the way the stub does: header and lists, then the
// file area file by file, each stream extracted and skipped by its size.
#include <cstring>
#include "fuzz_input.h"
#include "package/extract.h"
#include "package/package_format.h"

namespace {

const uint32_t StubSize = 0x6000;

void walkFileArea(FILE* package, FILE* sink)
{
    uint32_t fileCount = 0;
    if (!readFileCount(package, fileCount))
        return;
    for (uint32_t i = 0; i < fileCount; ++i) {
        char name[PackedFileNameSize];
        uint32_t compressedSize = 0;
        if (!readPackedFileHeader(package, name, compressedSize))
            return;
        if (strlen(name) >= PackedFileNameSize)
            __builtin_trap();
        long start = ftell(package);
        extractStream(sink, package);
        if (fseek(package, start, SEEK_SET) != 0 || fseek(package, static_cast<long>(compressedSize), SEEK_CUR) != 0)
            return;
    }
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
            walkFileArea(package, sink);
            fclose(sink);
        }
    }
    fclose(package);
    releaseSetupLists(data);
    return 0;
}
