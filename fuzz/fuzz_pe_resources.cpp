// Reads the resource tree of any bytes as the packer reads a stub's; a tree
// that reads is written into the image again, which must read back the same
// entries.
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>
#include "pe_resources.h"

namespace {

void sortEntries(std::vector<ResourceEntry>& entries)
{
    std::sort(entries.begin(), entries.end(), [](const ResourceEntry& a, const ResourceEntry& b) {
        return std::tie(a.type.text, a.type.id, a.name.text, a.name.id, a.language, a.data) <
               std::tie(b.type.text, b.type.id, b.name.text, b.name.id, b.language, b.data);
    });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<unsigned char> image(data, data + size);
    std::vector<ResourceEntry> entries;
    std::string why;
    if (!readResources(image, entries, why) || !writeResources(image, entries, why))
        return 0;
    std::vector<ResourceEntry> again;
    if (!readResources(image, again, why))
        __builtin_trap();
    sortEntries(entries);
    sortEntries(again);
    if (entries.size() != again.size())
        __builtin_trap();
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].type.text != again[i].type.text || entries[i].type.id != again[i].type.id ||
            entries[i].name.text != again[i].name.text || entries[i].name.id != again[i].name.id ||
            entries[i].language != again[i].language || entries[i].data != again[i].data)
            __builtin_trap();
    return 0;
}
