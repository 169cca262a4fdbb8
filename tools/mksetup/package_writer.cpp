// Writes stub + package: the stub with its slot patched, the header, the four
// shortcut lists and the files, each one zlib stream compressed block by block
// on threads shared by all files, then the registrations extension; or, for
// the solid layout, an empty file area, the registrations and the solid area.
#include "package_writer.h"
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>
#include <zlib.h>
#ifdef MKSETUP_LIBDEFLATE
#include <libdeflate.h>
#endif
#ifdef _WIN32
#include <windows.h>
#endif
#include "block_queue.h"
#include "branding.h"
#include "common.h"
#include "format/file_words.h"
#include "format/package_format.h"
#include "format/payload_seal.h"
#include "format/pe_header.h"
#include "format/registrations.h"
#include "format/uninstall_record.h"
#include "manifest.h"
#include "sha256.h"
#ifdef MKSETUP_LZMA
#include "solid_writer.h"
#endif
#include "tool_output.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool readStub(const char* path, Bytes& stub)
{
    bool opened = false;
    if (!readFileBytes(path, stub, &opened))
        return refuse(opened ? "cannot read stub %s: %s" : "cannot open stub %s: %s", path, systemReason().c_str());
    return true;
}

// The stub records its own length in the slot: that is where the package starts.
bool patchStub(const char* path, Bytes& stub, int64_t& slotOffset)
{
    long slot = long(findSlot(stub.data(), stub.size(), SetupMarker));
    if (slot < 0)
        return refuse("stub %s has no patch slot (no 4-byte-aligned 78 56 34 12)", path);
    if (wordAt(&stub[slot + 4]) != 0)
        return refuse("stub %s is already packed (its slot at offset %ld holds stub size %u)", path, slot,
                      wordAt(&stub[slot + 4]));
    if (stub.size() > UINT32_MAX)
        return refuse("stub %s is too large", path);
    // A signature covers the file it was made for; behind it the package
    // would be outside the signature and the uninstaller would carry it.
    PeFields pe;
    if (readPeFields(stub.data(), stub.size(), pe) && (pe.signatureOffset || pe.signatureSize))
        return refuse("stub %s is signed (a %u-byte signature at offset %u): sign the setup file after building",
                      path, pe.signatureSize, pe.signatureOffset);
    uint32_t size = uint32_t(stub.size());
    return patchStubSlot(stub.data(), size, SetupMarker, SetupMarker, size, &slotOffset);
}

// Matches reach back at most this far: a block primed with the 32 KiB before
// it loses only the matches that would run on past its end.
const uint32_t DictionarySize = 32768;

// A piece of one file, compressed on its own as raw deflate.
struct Block {
    size_t file;
    uint64_t offset;
    uint32_t length;
    bool last;  // of its file: ends the stream instead of flushing to a byte
};

// Every file in package order, each as at least one block, so that an empty
// file still gets its stream.
std::vector<Block> planBlocks(const std::vector<PackSource>& files)
{
    std::vector<Block> blocks;
    for (size_t i = 0; i < files.size(); ++i) {
        uint64_t offset = 0;
        do {
            uint64_t left = files[i].size - offset;
            uint32_t length = left > PackBlockSize ? PackBlockSize : uint32_t(left);
            blocks.push_back({i, offset, length, offset + length == files[i].size});
            offset += length;
        } while (offset < files[i].size);
    }
    return blocks;
}

// One compressed block. Slots are reused round robin and keep their buffer,
// so the writer's look-ahead costs no allocation after the first round.
struct Slot {
    Bytes data;
    size_t length = 0;
    uLong check = 0;  // Adler-32 of the block's input
    std::string error;
    bool ready = false;
};

bool readBlock(const PackSource& source, const Block& block, uint32_t primed, Bytes& input, std::string& error)
{
    FILE* file = fopen(source.sourcePath.c_str(), "rb");
    if (!file) {
        error = "cannot open " + source.sourcePath + ": " + systemReason();
        return false;
    }
    setvbuf(file, nullptr, _IONBF, 0);
    // One byte more on the last block tells a file that has grown.
    size_t wanted = size_t(primed) + block.length + (block.last ? 1 : 0);
    size_t got = 0;
    bool failed = !seekTo(file, block.offset - primed, SEEK_SET);
    if (!failed)
        got = fread(input.data(), 1, wanted, file);
    if (failed || ferror(file))
        error = "cannot read " + source.sourcePath + ": " + systemReason();
    fclose(file);
    if (!error.empty())
        return false;
    if (got != size_t(primed) + block.length) {
        error = source.sourcePath + " changed while it was packed";
        return false;
    }
    return true;
}

// A worker's compressors: zlib for the blocks of large files, and above
// zlib's levels libdeflate for files of one block, which it takes whole.
struct Compressors {
    z_stream z = {};
    bool started = false;
#ifdef MKSETUP_LIBDEFLATE
    libdeflate_compressor* whole = nullptr;
#endif
};

bool startCompressors(Compressors& c, int level)
{
    int zlibLevel = level > ZlibMaxLevel ? ZlibMaxLevel : level;
    c.started = deflateInit2(&c.z, zlibLevel, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) == Z_OK;
#ifdef MKSETUP_LIBDEFLATE
    if (level > ZlibMaxLevel)
        c.whole = libdeflate_alloc_compressor(level);
    return c.started && (level <= ZlibMaxLevel || c.whole);
#else
    return c.started;
#endif
}

void endCompressors(Compressors& c)
{
    if (c.started)
        deflateEnd(&c.z);
#ifdef MKSETUP_LIBDEFLATE
    if (c.whole)
        libdeflate_free_compressor(c.whole);
#endif
}

#ifdef MKSETUP_LIBDEFLATE
// libdeflate ends every stream: its last deflate block says so, and the bits
// run out on a byte. For a piece in the middle of a file, walk the blocks with
// zlib's inflater to find where that last block starts and clear its final
// flag, then end the piece as a sync flush does (an empty stored block, which
// lands on a byte), so that the next piece can follow it.
bool continueDeflate(Bytes& data, size_t& length)
{
    z_stream z = {};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    unsigned char sink[65536];
    z.next_in = data.data();
    z.avail_in = uInt(length);
    uint64_t lastHeader = 0;  // bit position of the block being decoded
    int status = Z_OK;
    unsigned unusedBits = 0;
    while (status == Z_OK) {
        z.next_out = sink;
        z.avail_out = sizeof sink;
        status = inflate(&z, Z_BLOCK);
        // At a block's end (128): where the next block starts, or with the
        // last block (64) where the data ends, before the byte's padding.
        uint64_t bitPosition = uint64_t(z.total_in) * 8 - unsigned(z.data_type & 7);
        if (status == Z_OK && (z.data_type & 192) == 128)
            lastHeader = bitPosition;
        if (status == Z_OK && (z.data_type & 192) == 192)
            unusedBits = unsigned(z.data_type & 7);
    }
    bool whole = status == Z_STREAM_END && z.total_in == length;
    inflateEnd(&z);
    if (!whole)
        return false;
    data[lastHeader / 8] &= static_cast<unsigned char>(~(1u << (lastHeader % 8)));
    // Three bits of a stored block's header fit in the last byte's free bits,
    // or take one more byte; then its length 0 and the length's complement.
    if (unusedBits < 3)
        data[length++] = 0;
    const unsigned char emptyStored[4] = {0, 0, 0xFF, 0xFF};
    for (unsigned char byte : emptyStored)
        data[length++] = byte;
    return true;
}
#endif

// Raw deflate of one block, primed with the input before it. A block that
// does not end its file ends on a byte boundary (sync flush), so the blocks
// of a file concatenate into one deflate stream.
bool compressBlock(Compressors& c, const PackSource& source, const Block& block, Bytes& input, Slot& slot)
{
    uint32_t primed = block.offset < DictionarySize ? uint32_t(block.offset) : DictionarySize;
    if (!readBlock(source, block, primed, input, slot.error))
        return false;
    const unsigned char* data = input.data() + primed;
    slot.check = adler32(adler32(0, Z_NULL, 0), data, block.length);
#ifdef MKSETUP_LIBDEFLATE
    if (c.whole) {
        size_t bound = libdeflate_deflate_compress_bound(c.whole, block.length) + 5;
        if (slot.data.size() < bound)
            slot.data.resize(bound);
        slot.length = libdeflate_deflate_compress(c.whole, data, block.length, slot.data.data(), slot.data.size());
        if (slot.length == 0 || (!block.last && !continueDeflate(slot.data, slot.length))) {
            slot.error = "cannot compress " + source.sourcePath;
            return false;
        }
        return true;
    }
#endif
    z_stream& z = c.z;
    if (deflateReset(&z) != Z_OK || (primed && deflateSetDictionary(&z, input.data(), primed) != Z_OK)) {
        slot.error = "cannot compress " + source.sourcePath;
        return false;
    }
    size_t bound = deflateBound(&z, block.length) + 16;
    if (slot.data.size() < bound)
        slot.data.resize(bound);
    int flush = block.last ? Z_FINISH : Z_SYNC_FLUSH;
    z.next_in = const_cast<unsigned char*>(data);
    z.avail_in = block.length;
    size_t used = 0;
    for (;;) {
        z.next_out = slot.data.data() + used;
        z.avail_out = uInt(slot.data.size() - used);
        int status = deflate(&z, flush);
        used = slot.data.size() - z.avail_out;
        if (status == Z_STREAM_ERROR) {
            slot.error = "cannot compress " + source.sourcePath;
            return false;
        }
        bool done = block.last ? status == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0;
        if (done)
            break;
        if (z.avail_out == 0)
            slot.data.resize(slot.data.size() * 2);
    }
    slot.length = used;
    return true;
}

// Workers take blocks in package order (block_queue.h).
struct Queue : BlockQueue<Slot> {
    const std::vector<PackSource>& files;
    const std::vector<Block>& blocks;
    int level;
    Queue(const std::vector<PackSource>& f, const std::vector<Block>& b, int l, size_t slotCount)
        : BlockQueue<Slot>(b.size(), slotCount), files(f), blocks(b), level(l) {}
};

void worker(Queue& queue)
{
    Compressors compressors;
    bool started = startCompressors(compressors, queue.level);
    Bytes input(DictionarySize + PackBlockSize + 1);
    for (size_t index; queue.take(index); queue.done(index)) {
        const Block& block = queue.blocks[index];
        const PackSource& source = queue.files[block.file];
        Slot& slot = queue.slot(index);
        slot.error.clear();
        if (!started)
            slot.error = "cannot start the compressor for " + source.sourcePath;
        else
            compressBlock(compressors, source, block, input, slot);
    }
    endCompressors(compressors);
}

// Called at once after the failed write, before the reason can change; the
// progress line, if any, is cleared after the reason is taken.
CommandExit cannotWrite(const char* path, Progress* progress = nullptr)
{
    std::string why = systemReason();
    if (progress)
        endProgress(*progress);
    refuse("cannot write %s: %s", path, why.c_str());
    return ExitWriteFailed;
}

bool writeBytes(FILE* file, const void* bytes, size_t length)
{
    return fwrite(bytes, 1, length, file) == length;
}

bool writeCheck(FILE* file, uLong check)
{
    unsigned char bytes[4] = {static_cast<unsigned char>(check >> 24), static_cast<unsigned char>(check >> 16),
                              static_cast<unsigned char>(check >> 8), static_cast<unsigned char>(check)};
    return writeBytes(file, bytes, sizeof bytes);
}

// The two bytes deflateInit writes at this level: 32 KiB window, no
// dictionary, the level's class, a multiple of 31.
void zlibHeader(int level, unsigned char (&header)[2])
{
    unsigned levelClass = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned value = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8 | levelClass << 6;
    value += 31 - value % 31;
    header[0] = static_cast<unsigned char>(value >> 8);
    header[1] = static_cast<unsigned char>(value);
}

// Each file goes out as one zlib stream (RFC 1950): the header, its blocks in
// order and the Adler-32 of the whole file, combined from the blocks' own.
// A file of several blocks gets its size once its last block is out.
CommandExit writeFiles(FILE* out, const char* tempPath, const BuildOptions& options,
                    const std::vector<PackSource>& files, uint64_t& compressed)
{
    if (!writeFileCount(out, uint32_t(files.size())))
        return cannotWrite(tempPath);

    std::vector<Block> blocks = planBlocks(files);
    size_t threadCount = options.jobs < blocks.size() ? options.jobs : blocks.size();
    Queue queue(files, blocks, options.level, threadCount * 4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < threadCount; ++i)
        threads.emplace_back(worker, std::ref(queue));

    unsigned char header[2];
    zlibHeader(options.level, header);
    uint64_t input = 0;
    for (const PackSource& file : files)
        input += file.size;
    Progress progress = startProgress(options.quiet, files.size(), input);
    uint64_t done = 0;
    CommandExit result = ExitDone;
    bool ok = true;
    uint64_t headerAt = 0;
    uint64_t streamSize = 0;
    uLong check = 0;
    for (size_t b = 0; b < blocks.size() && ok; ++b) {
        Slot& slot = queue.await(b);
        // The slot is the writer's until it advances past it.
        const Block& block = blocks[b];
        const PackSource& source = files[block.file];
        const char* name = source.relativeName.c_str();
        if (!slot.error.empty()) {
            endProgress(progress);
            ok = refuse("%s", slot.error.c_str());
            result = ExitRefused;
            break;
        }
        showProgress(progress, block.file, done, name);
        done += block.length;
        if (block.offset == 0) {
            streamSize = sizeof header;
            check = adler32(0, Z_NULL, 0);
            uint32_t knownSize = block.last ? uint32_t(sizeof header + slot.length + 4) : 0;
            if (!block.last)
                headerAt = tellPosition(out);
            ok = writePackedFileHeader(out, name, knownSize) && writeBytes(out, header, sizeof header);
        }
        streamSize += slot.length;
        check = adler32_combine(check, slot.check, block.length);
        ok = ok && writeBytes(out, slot.data.data(), slot.length);
        if (ok && block.last) {
            streamSize += 4;
            ok = writeCheck(out, check);
            // compressedSize is a signed 32-bit field.
            if (ok && streamSize > INT32_MAX) {
                endProgress(progress);
                ok = refuse("%s compresses to %llu bytes; a packed file's stream must stay below 2 GiB "
                            "(2147483648 bytes)",
                            source.sourcePath.c_str(), static_cast<unsigned long long>(streamSize));
                result = ExitRefused;
                break;
            }
            if (ok && block.offset != 0)
                ok = seekTo(out, headerAt, SEEK_SET) && writePackedFileHeader(out, name, uint32_t(streamSize)) &&
                     seekTo(out, 0, SEEK_END);
            compressed += streamSize;
        }
        if (!ok)
            result = cannotWrite(tempPath, &progress);
        queue.release(b);
    }
    endProgress(progress);
    queue.finish();
    for (std::thread& thread : threads)
        thread.join();
    return result;
}

bool replaceFile(const char* from, const char* to)
{
#ifdef _WIN32
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return rename(from, to) == 0;
#endif
}

// A name in a make rule: blanks and '#' escaped with a backslash, '$' doubled.
std::string makeName(const std::string& name)
{
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '\t' || c == '#')
            out += '\\';
        else if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

// The setup as a make rule: it depends on the manifest, the stub, every
// packed file and every folder walked, so a build system rebuilds it when one
// changes or a folder gains or loses a file.
bool writeDepfile(const BuildOptions& options, const Manifest& manifest)
{
    std::string rule = makeName(options.outputPath) + ":";
    auto add = [&rule](const std::string& name) { rule += " \\\n  " + makeName(name); };
    add(options.manifestPath);
    add(options.stubPath);
    for (const PackSource& file : manifest.files)
        add(file.sourcePath);
    for (const std::string& folder : manifest.folders)
        add(folder);
    for (const std::string& art : manifest.branding.files)
        if (!art.empty())
            add(art);
    rule += "\n";
    FILE* out = fopen(options.depfilePath, "wb");
    bool ok = out && fwrite(rule.data(), 1, rule.size(), out) == rule.size();
    std::string why = ok ? std::string() : systemReason();
    if (out && fclose(out) != 0 && ok) {
        why = systemReason();
        ok = false;
    }
    if (!ok)
        refuse("cannot write %s: %s", options.depfilePath, why.c_str());
    return ok;
}

}  // namespace

CommandExit buildSetup(const BuildOptions& options)
{
    Manifest manifest;
    if (!loadManifest(options.manifestPath, manifest))
        return ExitRefused;
    Bytes stub;
    int64_t slotOffset = -1;
    // The vendor's art goes in before the slot records the stub's length.
    if (!readStub(options.stubPath, stub) ||
        (hasBranding(manifest.branding) && !brandStub(stub, manifest.branding, options.stubPath)) ||
        !patchStub(options.stubPath, stub, slotOffset))
        return ExitRefused;

    std::string tempPath = std::string(options.outputPath) + ".part";
    // Opened for update: the image checksum is computed from the bytes written.
    FILE* out = fopen(tempPath.c_str(), "w+b");
    if (!out) {
        refuse("cannot create %s: %s", tempPath.c_str(), systemReason().c_str());
        return ExitWriteFailed;
    }
    // Header and specs go out as held in memory: the manifest zero-filled them.
    CommandExit result = ExitDone;
    if (!writeBytes(out, stub.data(), stub.size()) || !writePackageHeader(out, manifest.data) ||
        !writePackageLists(out, manifest.data))
        result = cannotWrite(tempPath.c_str());
    uint64_t compressed = 0;
    // A solid package's own file area holds no files: they follow the
    // registrations, where a reader of the zlib layout alone never looks.
    static const std::vector<PackSource> noFiles;
    if (result == ExitDone)
        result = writeFiles(out, tempPath.c_str(), options, manifest.solid ? noFiles : manifest.files, compressed);
    // Always, even empty: without it the stub would run its product's built-in list.
    if (result == ExitDone && !writeRegistrations(out, manifest.data.registrations))
        result = cannotWrite(tempPath.c_str());
#ifdef MKSETUP_LZMA
    if (result == ExitDone && manifest.solid) {
        orderForSolid(manifest.files);
        result = writeSolidArea(out, tempPath.c_str(), options, manifest.files, compressed);
    }
#endif
    // Sealed before any signing, so that a signature covers the seal too.
    if (result == ExitDone && !sealPayload(out, uint64_t(slotOffset), stub.size(), sha256FileRange))
        result = cannotWrite(tempPath.c_str());
    PeFields pe;
    if (result == ExitDone && readPeFields(stub.data(), stub.size(), pe) && !refreshPeChecksum(out, pe))
        result = cannotWrite(tempPath.c_str());
    if (fclose(out) != 0 && result == ExitDone)
        result = cannotWrite(tempPath.c_str());
    if (result == ExitDone && !replaceFile(tempPath.c_str(), options.outputPath)) {
        refuse("cannot rename %s to %s: %s", tempPath.c_str(), options.outputPath, systemReason().c_str());
        result = ExitWriteFailed;
    }
    if (result != ExitDone) {
        remove(tempPath.c_str());
        return result;
    }
    if (options.depfilePath && !writeDepfile(options, manifest))
        return ExitWriteFailed;
    if (options.quiet)
        return ExitDone;

    uint64_t input = 0;
    for (const PackSource& file : manifest.files)
        input += file.size;
    std::error_code error;
    uint64_t size = std::filesystem::file_size(options.outputPath, error);
    printf("%s: %zu files, %llu bytes compressed to %llu; %llu bytes with the %zu-byte stub %s\n",
           options.outputPath, manifest.files.size(), static_cast<unsigned long long>(input),
           static_cast<unsigned long long>(compressed), static_cast<unsigned long long>(size), stub.size(),
           options.stubPath);
    return ExitDone;
}
