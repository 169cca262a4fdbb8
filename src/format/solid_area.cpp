/*
 * Writes and reads the index of an extension that stores a package's files as LZMA2 blocks, and
 * decodes one block at a time. readPackageSolidArea calls readSolidArea, which checks the head,
 * has readRows check the rows and then places the blocks in the file. A running CRC-32 passes
 * through readHashed or writeHashed in stored order, so writer and reader must handle head and
 * rows in the same sequence. Both sides derive each file's block and offset with solidLocation.
 * decodeSolidBlock relies on a CRC table that initCrc must have built earlier.
 */
#include "format/solid_area.h"
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include "format/file_words.h"
extern "C" {
#include <xz.h>
// xz-embedded's raw LZMA2 and BCJ decoders, below its .xz container
// (lib/xz/xz_private.h): a block needs no container of its own.
struct xz_dec_lzma2* xz_dec_lzma2_create(enum xz_mode mode, uint32_t dict_max);
enum xz_ret xz_dec_lzma2_reset(struct xz_dec_lzma2* s, uint8_t props);
enum xz_ret xz_dec_lzma2_run(struct xz_dec_lzma2* s, struct xz_buf* b);
void xz_dec_lzma2_end(struct xz_dec_lzma2* s);
struct xz_dec_bcj* xz_dec_bcj_create(bool single_call);
enum xz_ret xz_dec_bcj_reset(struct xz_dec_bcj* s, uint8_t id);
enum xz_ret xz_dec_bcj_run(struct xz_dec_bcj* s, struct xz_dec_lzma2* lzma2, struct xz_buf* b);
}

namespace {

const char EndsInside[] = "the package ends inside it";
// The x86 BCJ filter's id in xz-embedded.
const uint8_t BcjX86 = 4;

// Its fixed result lets a caller record the fault and leave in one return. Callers that return
// bool compare the result with ExtensionDamaged, which gives false.
ExtensionRead damaged(PackageFault* fault, const char* rule, const char* where, ...)
{
    va_list arguments;
    va_start(arguments, where);
    putFault(fault, rule, where, arguments);
    va_end(arguments);
    return ExtensionDamaged;
}

// The table is built once, before any thread decodes.
void initCrc()
{
    // A plain flag without a lock: the first call must have finished before threads start.
    // decodeSolidBlock does not call this itself.
    static bool ready = false;
    if (!ready) {
        xz_crc32_init();
        ready = true;
    }
}

// Reads length bytes into bytes and adds them to crc; false on a short read.
bool readHashed(FILE* file, unsigned char* bytes, size_t length, uint32_t& crc)
{
    if (fread(bytes, 1, length, file) != length)
        return false;
    // Passing the earlier value back in continues the sum, so pieces hashed in turn give the
    // CRC-32 of their joined bytes. A short read leaves crc as it was.
    crc = xz_crc32(bytes, length, crc);
    return true;
}

bool writeHashed(FILE* file, const unsigned char* bytes, size_t length, uint32_t& crc)
{
    crc = xz_crc32(bytes, length, crc);
    return fwrite(bytes, 1, length, file) == length;
}

void fileRow(const SolidFile& file, unsigned char (&row)[SolidFileRowSize])
{
    // Zeros behind the name make the row's bytes, and so the index's CRC-32, independent of what
    // the buffer held. Copying at most one byte less than the field keeps a closing NUL.
    memset(row, 0, sizeof row);
    memcpy(row, file.relativeName, strnlen(file.relativeName, PackedFileNameSize - 1));
    putWord(row + PackedFileNameSize, uint32_t(file.size));
    // The size is split into two words: 5 GiB, 0x140000000, becomes low 0x40000000 and high 1.
    putWord(row + PackedFileNameSize + 4, uint32_t(file.size >> 32));
    putWord(row + PackedFileNameSize + 8, file.block);
    putWord(row + PackedFileNameSize + 12, file.offset);
}

// The index's length word: every byte behind it up to the blocks.
uint64_t indexLength(uint32_t fileCount, uint32_t blockCount)
{
    // 12 covers the version and the two counts, 4 the CRC-32 at the end. Two blocks and three
    // files give 12 + 32 + 348 + 4 = 396. The sum is 64 bits wide so that unusual counts cannot
    // wrap it into a plausible length.
    return 12 + uint64_t(SolidBlockRowSize) * blockCount + uint64_t(SolidFileRowSize) * fileCount + 4;
}

// The rows of files and blocks, checked against each other and the CRC-32.
ExtensionRead readRows(FILE* package, SolidArea& area, uint32_t crc, uint64_t& dataSize, PackageFault* fault)
{
    unsigned char bytes[SolidFileRowSize];
    // 64 bits are needed: 65536 blocks of 32 MiB come to 2 TiB.
    uint64_t total = 0;
    for (uint32_t i = 0; i < area.blockCount; ++i) {
        if (!readHashed(package, bytes, SolidBlockRowSize, crc))
            return damaged(fault, EndsInside, "row %u of %u of the solid blocks", i + 1, area.blockCount);
        SolidBlock& block = area.blocks[i];
        block.size = wordAt(bytes);
        block.storedSize = wordAt(bytes + 4);
        block.check = wordAt(bytes + 8);
        block.filters = wordAt(bytes + 12);
        // The upper limit bounds the buffer a block is decoded into. Without empty blocks, each
        // block holds at least one byte of the files' data.
        if (block.size == 0 || block.size > SolidBlockSizeMax)
            return damaged(fault, "1 to 33554432 bytes", "solid block %u of %u, of %u bytes", i + 1,
                           area.blockCount, block.size);
        if (block.storedSize == 0 || block.storedSize > SolidStoredSizeMax)
            return damaged(fault, "a stored size of 1 to 33566816 bytes", "solid block %u of %u, stored in %u bytes",
                           i + 1, area.blockCount, block.storedSize);
        // 0x128 passes as the x86 filter with dictionary byte 40; 0x200 fails on an unknown bit
        // and 0x29 on a dictionary byte of 41.
        if ((block.filters & ~(SolidFilterBcjX86 | SolidDictionaryMask)) != 0 ||
            (block.filters & SolidDictionaryMask) > SolidDictionaryPropsMax)
            return damaged(fault, "LZMA2, with the x86 BCJ filter or not", "solid block %u of %u, filters %#x", i + 1,
                           area.blockCount, block.filters);
        // The maxima start at 0 because readSolidArea clears area first.
        if (block.size > area.largestBlock)
            area.largestBlock = block.size;
        if (block.storedSize > area.largestStored)
            area.largestStored = block.storedSize;
        total += block.size;
    }
    // The file rows are checked and dropped, not kept in memory, so this offset is how they are
    // found again.
    area.filesOffset = tellPosition(package);
    uint64_t position = 0;
    SolidCursor cursor = {};
    for (uint32_t i = 0; i < area.fileCount; ++i) {
        unsigned char(&row)[SolidFileRowSize] = bytes;
        if (!readHashed(package, row, sizeof row, crc))
            return damaged(fault, EndsInside, "row %u of %u of the solid files", i + 1, area.fileCount);
        SolidFile file;
        NameFault name = NameSafe;
        solidFileFromRow(row, file, &name);
        uint32_t offset = 0;
        solidLocation(area.blocks, area.blockCount, position, cursor, offset);
        // The first broken rule is the one reported. position never exceeds total, so total -
        // position cannot wrap, while position + file.size could for a huge stored size. With
        // total 100 and position 60, a size of 40 passes and 41 fails.
        const char* rule = nullptr;
        if (name != NameSafe)
            rule = nameFaultTexts[name];
        else if (file.size > total - position)
            rule = "a size within the blocks' data";
        else if (file.block != cursor.block || file.offset != offset)
            rule = "the block and offset the files before it end at";
        if (rule) {
            char text[PathWidth];
            return damaged(fault, rule, "solid file %u of %u, %s", i + 1, area.fileCount,
                           shownName(file.relativeName, text));
        }
        position += file.size;
    }
    // Bytes left over here would belong to no file. An area with no blocks and no files passes,
    // both sums being 0.
    if (position != total)
        return damaged(fault, "files whose sizes fill the blocks exactly", "the solid files");
    unsigned char stored[4];
    // Read without readHashed, since the stored CRC-32 is not part of the sum it is compared with.
    if (fread(stored, 1, sizeof stored, package) != sizeof stored)
        return damaged(fault, EndsInside, "the solid index's CRC-32");
    if (wordAt(stored) != crc)
        return damaged(fault, "a CRC-32 that matches its rows", "the solid index");
    dataSize = total;
    return ExtensionFound;
}

}  // namespace

void releaseSolidArea(SolidArea& area)
{
    // free accepts null and the pointer is cleared, so releasing twice does no harm. The counts
    // keep their values, so the table must not be walked by them afterwards.
    free(area.blocks);
    area.blocks = nullptr;
}

void solidLocation(const SolidBlock* blocks, uint32_t blockCount, uint64_t position, SolidCursor& cursor,
                   uint32_t& offset)
{
    // With blocks of 100 and 50 bytes, position 120 passes block 0 and gives block 1, offset 20;
    // position 100 gives block 1, offset 0; position 150 gives block 2, the count, and offset 0.
    // Because the cursor is kept between calls, a whole run of files walks the block table once.
    while (cursor.block < blockCount && position >= cursor.start + blocks[cursor.block].size)
        cursor.start += blocks[cursor.block++].size;
    // The difference fits 32 bits because it is below the block's size. A position before
    // cursor.start would wrap it, hence the file order.
    offset = cursor.block < blockCount ? uint32_t(position - cursor.start) : 0;
}

ExtensionRead readSolidArea(FILE* package, SolidArea& area, PackageFault* fault)
{
    initCrc();
    // This drops any table pointer without freeing it, so an area filled earlier must be released
    // before it is passed in.
    area = {};
    uint32_t marker = 0;
    // Absence is no fault: fault stays untouched, but the file may have moved past the bytes read.
    if (readWord(package, marker) != 4 || marker != SolidAreaMarker)
        return ExtensionAbsent;
    uint64_t headAt = tellPosition(package) - 4;
    // The hashed part of the head: version and both counts. Marker and length stay outside the
    // CRC-32; the length is instead compared with the one the counts give.
    unsigned char head[SolidHeadSize - 8];
    uint32_t length = 0;
    uint32_t crc = 0;
    if (readWord(package, length) != 4 || !readHashed(package, head, sizeof head, crc))
        return damaged(fault, EndsInside, "the solid area's head");
    uint32_t version = wordAt(head);
    area.fileCount = wordAt(head + 4);
    area.blockCount = wordAt(head + 8);
    if (version != SolidAreaVersion)
        return damaged(fault, "version 1, the one this program reads", "the solid area's version %u", version);
    // Both counts are limited before they size the allocation or drive a loop, since the CRC-32 is
    // not checked until all rows are read.
    if (area.fileCount > SolidFileCountMax)
        return damaged(fault, "at most 1048576 files", "the solid area's file count %u", area.fileCount);
    if (area.blockCount > SolidBlockCountMax)
        return damaged(fault, "at most 65536 blocks", "the solid area's block count %u", area.blockCount);
    if (length != indexLength(area.fileCount, area.blockCount))
        return damaged(fault, "the length of its rows", "the solid area's length %u", length);
    // calloc may return null for zero entries, which would look like running out of memory, so at
    // least one is requested.
    area.blocks = static_cast<SolidBlock*>(calloc(area.blockCount ? area.blockCount : 1, sizeof(SolidBlock)));
    if (!area.blocks)
        return damaged(fault, "out of memory", "the solid blocks");
    uint64_t dataSize = 0;
    // crc goes in by value, already covering the head. Damage found from here on leaves the table
    // in area, so the caller releases it after a failure too.
    ExtensionRead read = readRows(package, area, crc, dataSize, fault);
    if (read != ExtensionFound)
        return read;
    // The blocks lie back to back behind the index, inside the file.
    uint64_t offset = headAt + 8 + length;
    // The length counts from behind its own word, hence the 8 for marker and length. With the
    // marker at 1000 and a length of 396, block 0 starts at 1404; if it is stored in 50 bytes,
    // block 1 starts at 1454.
    for (uint32_t i = 0; i < area.blockCount; ++i) {
        area.blocks[i].offset = offset;
        offset += area.blocks[i].storedSize;
    }
    // A seek beyond the end of a file can succeed, so the blocks' end is compared with the file's
    // real size instead.
    if (!seekTo(package, 0, SEEK_END))
        return damaged(fault, "it cannot be read", "the solid blocks");
    if (offset > tellPosition(package))
        return damaged(fault, EndsInside, "the solid blocks");
    area.end = offset;
    if (!seekTo(package, offset))
        return damaged(fault, "it cannot be read", "the solid blocks");
    return ExtensionFound;
}

void solidFileFromRow(const unsigned char* row, SolidFile& file, NameFault* nameFault)
{
    // The name's field is checked as stored, before it is cut.
    memcpy(file.relativeName, row, PackedFileNameSize);
    if (nameFault)
        *nameFault = relativePathFault(file.relativeName, PackedFileNameSize);
    // A field filled to its last byte loses that byte here, so that relativeName can be used as a
    // C string.
    file.relativeName[PackedFileNameSize - 1] = '\0';
    // The high word is widened before the shift; shifting a 32-bit value by 32 is undefined.
    file.size = wordAt(row + PackedFileNameSize) | uint64_t(wordAt(row + PackedFileNameSize + 4)) << 32;
    file.block = wordAt(row + PackedFileNameSize + 8);
    file.offset = wordAt(row + PackedFileNameSize + 12);
}

bool readSolidFile(FILE* package, SolidFile& file, NameFault* nameFault)
{
    unsigned char row[SolidFileRowSize];
    size_t got = fread(row, 1, sizeof row, package);
    // Zeros stand in for the part not read, so file gets defined values even when the result is
    // false.
    if (got < sizeof row)
        memset(row + got, 0, sizeof row - got);
    solidFileFromRow(row, file, nameFault);
    return got == sizeof row;
}

bool decodeSolidBlock(const SolidBlock& block, const unsigned char* stored, unsigned char* data)
{
    // In single-call mode the output buffer serves as the dictionary, so no dictionary is
    // allocated and the block must be decoded whole. Each call has its own decoder; the CRC table
    // is all that calls share.
    xz_dec_lzma2* lzma2 = xz_dec_lzma2_create(XZ_SINGLE, 0);
    bool bcj = (block.filters & SolidFilterBcjX86) != 0;
    xz_dec_bcj* filter = bcj ? xz_dec_bcj_create(true) : nullptr;
    // The order matters: a decoder that could not be created is not reset, and a missing filter
    // counts as a failure only when the block asks for one.
    bool good = lzma2 && (!bcj || filter) &&
                xz_dec_lzma2_reset(lzma2, uint8_t(block.filters & SolidDictionaryMask)) == XZ_OK &&
                (!bcj || xz_dec_bcj_reset(filter, BcjX86) == XZ_OK);
    if (good) {
        xz_buf buffer = {stored, 0, block.storedSize, data, 0, block.size};
        xz_ret result = bcj ? xz_dec_bcj_run(filter, lzma2, &buffer) : xz_dec_lzma2_run(lzma2, &buffer);
        // The end marker alone does not suffice, as a stream may end early or leave stored bytes
        // unread. The CRC-32 comes last, so it runs over data only once all of it has been
        // written.
        good = result == XZ_STREAM_END && buffer.in_pos == block.storedSize && buffer.out_pos == block.size &&
               xz_crc32(data, block.size, 0) == block.check;
    }
    if (lzma2)
        xz_dec_lzma2_end(lzma2);
    free(filter);
    return good;
}

bool writeSolidIndex(FILE* package, const SolidBlock* blocks, uint32_t blockCount, const SolidFile* files,
                     uint32_t fileCount)
{
    initCrc();
    // Within these limits the index length fits the 32-bit word it is cast to below.
    if (fileCount > SolidFileCountMax || blockCount > SolidBlockCountMax)
        return false;
    unsigned char head[SolidHeadSize - 8];
    putWord(head, SolidAreaVersion);
    putWord(head + 4, fileCount);
    putWord(head + 8, blockCount);
    uint32_t crc = 0;
    if (writeWord(package, SolidAreaMarker) != 4 ||
        writeWord(package, uint32_t(indexLength(fileCount, blockCount))) != 4 ||
        !writeHashed(package, head, sizeof head, crc))
        return false;
    for (uint32_t i = 0; i < blockCount; ++i) {
        unsigned char row[SolidBlockRowSize];
        putWord(row, blocks[i].size);
        putWord(row + 4, blocks[i].storedSize);
        putWord(row + 8, blocks[i].check);
        putWord(row + 12, blocks[i].filters);
        if (!writeHashed(package, row, sizeof row, crc))
            return false;
    }
    uint64_t position = 0;
    SolidCursor cursor = {};
    for (uint32_t i = 0; i < fileCount; ++i) {
        // A name of 99 bytes still fits with its NUL; a field without one is refused here, as
        // fileRow would silently cut it.
        if (strnlen(files[i].relativeName, PackedFileNameSize) >= PackedFileNameSize)
            return false;
        // A copy, because block and offset are computed here and whatever the caller set in them
        // is ignored. The sizes must add up to the blocks' sizes, or readRows refuses the index.
        SolidFile file = files[i];
        solidLocation(blocks, blockCount, position, cursor, file.offset);
        file.block = cursor.block;
        position += file.size;
        unsigned char row[SolidFileRowSize];
        fileRow(file, row);
        if (!writeHashed(package, row, sizeof row, crc))
            return false;
    }
    return writeWord(package, crc) == 4;
}

uint32_t solidCrc32(const unsigned char* bytes, size_t length, uint32_t crc)
{
    initCrc();
    return xz_crc32(bytes, length, crc);
}

bool readPackageSolidArea(FILE* package, uint64_t fileAreaOffset, uint64_t extensionsStart, bool registrationsFound,
                          SolidArea& area, PackageFault* fault)
{
    // With registrations found, the file already stands where the solid area would begin, so no
    // seek is made.
    if (!registrationsFound && !seekTo(package, extensionsStart))
        return damaged(fault, "it cannot be read", "the extensions") != ExtensionDamaged;
    ExtensionRead read = readSolidArea(package, area, fault);
    if (read == ExtensionAbsent) {
        releaseSolidArea(area);
        area = {};
        return true;
    }
    if (read == ExtensionDamaged)
        return false;
    uint32_t zlibFiles = 0;
    // An unreadable count and a count other than 0 are reported alike, and both make the package
    // damaged.
    if (!seekTo(package, fileAreaOffset) || readWord(package, zlibFiles) != 4 || zlibFiles != 0)
        return damaged(fault, "no packed files beside a solid area", "the file area") != ExtensionDamaged;
    // Reading the count moved the file, so it is put back behind the last block, where
    // readSolidArea had left it.
    return seekTo(package, area.end) || damaged(fault, "it cannot be read", "the solid blocks") != ExtensionDamaged;
}
