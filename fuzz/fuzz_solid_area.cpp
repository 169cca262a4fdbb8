// Reads a solid area (index and blocks) as the stub's start-up does, then
// every file row as the install reads them and every block as its decoders
// do. A found area must hold rows that follow one another through blocks
// that lie inside the input; a decoded block fills exactly its size.
#include <cstdlib>
#include <cstring>
#include "format/file_words.h"
#include "format/solid_area.h"
#include "fuzz_input.h"

namespace {

// Blocks claiming more are skipped: a short input may declare 32 MiB.
constexpr uint32_t DecodeRoom = 4u << 20;

void checkFound(FILE* input, const SolidArea& area, size_t size)
{
    if (area.end > size || area.filesOffset + uint64_t(area.fileCount) * SolidFileRowSize > size)
        abort();
    if (!seekTo(input, area.filesOffset))
        abort();
    SolidCursor cursor = {};
    uint64_t position = 0;
    for (uint32_t i = 0; i < area.fileCount; ++i) {
        SolidFile file;
        NameFault name = NameUnterminated;
        uint32_t offset = 0;
        solidLocation(area.blocks, area.blockCount, position, cursor, offset);
        if (!readSolidFile(input, file, &name) || name != NameSafe || file.block != cursor.block ||
            file.offset != offset || strlen(file.relativeName) >= PackedFileNameSize)
            abort();
        position += file.size;
    }
    uint64_t offset = area.blocks && area.blockCount ? area.blocks[0].offset : area.end;
    for (uint32_t b = 0; b < area.blockCount; ++b) {
        const SolidBlock& block = area.blocks[b];
        if (block.offset != offset || block.size == 0 || block.size > SolidBlockSizeMax)
            abort();
        offset += block.storedSize;
        if (block.size > DecodeRoom)
            continue;
        unsigned char* stored = static_cast<unsigned char*>(malloc(block.storedSize));
        unsigned char* data = static_cast<unsigned char*>(malloc(block.size));
        if (seekTo(input, block.offset) && fread(stored, 1, block.storedSize, input) == block.storedSize)
            decodeSolidBlock(block, stored, data);
        free(stored);
        free(data);
    }
    if (offset != area.end)
        abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FILE* input = openInput(data, size);
    if (!input)
        return 0;
    SolidArea area = {};
    PackageFault fault = {};
    ExtensionRead read = readSolidArea(input, area, &fault);
    if (read == ExtensionFound)
        checkFound(input, area, size);
    else if (read == ExtensionDamaged && (!fault.rule || !memchr(fault.where, '\0', sizeof fault.where)))
        abort();
    releaseSolidArea(area);
    fclose(input);
    return 0;
}
