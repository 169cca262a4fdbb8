/*
 * Compresses a list of files as one run of bytes, cut into blocks without regard to file borders.
 * planData lays the files end to end; worker threads in encodeBlocks then take block numbers from
 * a shared Queue, read each block's bytes from the source files and leave the result in a Slot.
 * The thread in writeSolidArea collects the slots in block order and is the only one that writes
 * to the output. The index goes ahead of the blocks, so it is written twice.
 */
#include "solid_writer.h"
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>
#include <thread>
#include <lzma.h>
#include "block_queue.h"
#include "common.h"
#include "format/file_words.h"
#include "format/solid_area.h"
#include "tool_output.h"

namespace {

using Bytes = std::vector<unsigned char>;

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes over 0x7F give where char is signed.
std::string lowered(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}

// The extension of a name's last component: from its last dot, or empty.
std::string extensionOf(const std::string& name)
{
    size_t slash = name.rfind('\\');
    size_t dot = name.rfind('.');
    // A dot before the last backslash belongs to a folder: "v1.2\readme" has no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return std::string();
    return lowered(name.substr(dot));
}

// One block: its share of the files' data, back to back.
struct Plan {
    std::vector<uint64_t> starts;  // each file's first byte in the data
    uint64_t total = 0;
    uint32_t blockCount = 0;
};

Plan planData(const std::vector<PackSource>& files)
{
    Plan plan;
    for (const PackSource& file : files) {
        // An empty file gets the same start as the file after it, so starts can hold duplicates,
        // but it never decreases.
        plan.starts.push_back(plan.total);
        plan.total += file.size;
    }
    // Rounds up: one byte over a full block makes two blocks, and no data makes none.
    plan.blockCount = uint32_t((plan.total + SolidBlockSizeMax - 1) / SolidBlockSizeMax);
    return plan;
}

// An image of the x86 family begins with "MZ": a block with one is tried
// through the BCJ filter too.
bool readBlockInput(const std::vector<PackSource>& files, const Plan& plan, uint32_t block, Bytes& input,
                    bool& hasImage, std::string& error)
{
    uint64_t start = uint64_t(block) * SolidBlockSizeMax;
    uint64_t end = std::min(plan.total, start + SolidBlockSizeMax);
    input.resize(size_t(end - start));
    hasImage = false;
    // The last file that starts at or before the block. With starts 0, 10, 10, 25 and a block at
    // 10, upper_bound gives index 3, so i is 2 and the empty file 1 is passed over. The first
    // start is 0, so the subtraction cannot go below the first file.
    size_t i = size_t(std::upper_bound(plan.starts.begin(), plan.starts.end(), start) - plan.starts.begin()) - 1;
    uint64_t at = start;
    for (; at < end && i < files.size(); ++i) {
        const PackSource& file = files[i];
        if (file.size == 0)
            continue;
        // Not zero only for the block's first file, when an earlier block already took its
        // beginning.
        uint64_t from = at - plan.starts[i];
        uint64_t length = std::min(file.size - from, end - at);
        FILE* in = fopen(file.sourcePath.c_str(), "rb");
        if (!in) {
            error = "cannot open " + file.sourcePath + ": " + systemReason();
            return false;
        }
        bool last = from + length == file.size;
        // One byte more at a file's end tells a file that has grown.
        unsigned char extra = 0;
        size_t got = 0;
        bool seeked = seekTo(in, from);
        if (seeked) {
            got = fread(input.data() + (at - start), 1, size_t(length), in);
            // A file planned at 100 bytes that has grown gives 101 here and one that has shrunk
            // gives fewer, so the single comparison with length below catches both.
            if (last && got == length)
                got += fread(&extra, 1, 1, in);
        }
        // ferror has to be asked before fclose ends the stream's life.
        bool failed = !seeked || ferror(in);
        fclose(in);
        if (failed) {
            error = "cannot read " + file.sourcePath + ": " + systemReason();
            return false;
        }
        if (got != length) {
            error = file.sourcePath + " changed while it was packed";
            return false;
        }
        // Only a piece that starts its file can show the signature. A block that holds just the
        // middle of an image does not set hasImage.
        if (from == 0 && length >= 2 && input[at - start] == 'M' && input[at - start + 1] == 'Z')
            hasImage = true;
        at += length;
    }
    return true;
}

// Raw LZMA2, its end marked; props gets the dictionary's property byte.
bool encode(const Bytes& input, int level, bool bcj, Bytes& output, uint32_t& props)
{
    lzma_options_lzma options;
    // Levels 0 to 9 are liblzma's presets as they are; 12, say, becomes preset 9 with the extreme
    // flag.
    uint32_t preset = uint32_t(level > 9 ? 9 : level) | (level > 9 ? LZMA_PRESET_EXTREME : 0);
    if (lzma_lzma_preset(&options, preset))
        return false;
    // A dictionary larger than the block finds nothing more.
    uint32_t dictionary = std::max<uint32_t>(uint32_t(input.size()), LZMA_DICT_SIZE_MIN);
    // The lower bound matters for a short last block: 100 bytes still get LZMA_DICT_SIZE_MIN, as
    // liblzma takes no smaller dictionary.
    if (options.dict_size > dictionary)
        options.dict_size = dictionary;
    // Room for the optional BCJ filter, LZMA2 and the terminator. LZMA2 must be the last real
    // filter of a chain, so BCJ goes in front.
    lzma_filter filters[3];
    int n = 0;
    if (bcj)
        filters[n++] = {LZMA_FILTER_X86, nullptr};
    filters[n++] = {LZMA_FILTER_LZMA2, &options};
    filters[n] = {LZMA_VLI_UNKNOWN, nullptr};
    uint8_t property = 0;
    // n is the terminator's index, so n - 1 is LZMA2 with or without BCJ. The caller records the
    // use of BCJ itself.
    if (lzma_properties_encode(&filters[n - 1], &property) != LZMA_OK)
        return false;
    props = property;
    // The bound is for a whole .xz stream, container included, which leaves room for the raw data;
    // the unused rest is cut off below.
    output.resize(lzma_stream_buffer_bound(input.size()));
    size_t used = 0;
    if (lzma_raw_buffer_encode(filters, nullptr, input.data(), input.size(), output.data(), &used, output.size()) !=
        LZMA_OK)
        return false;
    output.resize(used);
    return true;
}

// What a worker hands to the writing thread for one block. A non-empty error means that the other
// fields must not be used.
struct Slot {
    Bytes data;
    uint32_t size = 0;
    uint32_t check = 0;
    uint32_t filters = 0;
    std::string error;
    bool ready = false;
};

// Holds files and plan by reference, so both must outlive the workers; writeSolidArea joins them
// before it returns.
struct Queue : BlockQueue<Slot> {
    const std::vector<PackSource>& files;
    const Plan& plan;
    int level;
    Queue(const std::vector<PackSource>& f, const Plan& p, int l, size_t slotCount)
        : BlockQueue<Slot>(p.blockCount, slotCount), files(f), plan(p), level(l) {}
};

// Each worker runs this until take gives no more blocks. done stands in the loop's step so that a
// failed block is handed over too, with its error. The two buffers live outside the loop to keep
// their memory from block to block.
void encodeBlocks(Queue& queue)
{
    Bytes input;
    Bytes other;
    for (size_t piece; queue.take(piece); queue.done(piece)) {
        uint32_t b = uint32_t(piece);
        Slot& slot = queue.slot(b);
        // A slot can serve several blocks, so an error from an earlier one must not stick.
        slot.error.clear();
        bool hasImage = false;
        if (readBlockInput(queue.files, queue.plan, b, input, hasImage, slot.error)) {
            slot.size = uint32_t(input.size());
            // Taken over the plain bytes, before any filter, so it does not depend on which
            // encoding wins.
            slot.check = solidCrc32(input.data(), input.size());
            uint32_t props = 0;
            uint32_t bcjProps = 0;
            if (!encode(input, queue.level, false, slot.data, props) ||
                (hasImage && !encode(input, queue.level, true, other, bcjProps)))
                slot.error = "cannot compress block " + std::to_string(b + 1);
            slot.filters = props;
            // other may still hold an earlier block's output, hence the test of hasImage. On a tie
            // the encoding without BCJ stays.
            if (slot.error.empty() && hasImage && other.size() < slot.data.size()) {
                slot.data.swap(other);
                slot.filters = bcjProps | SolidFilterBcjX86;
            }
        }
    }
}

}  // namespace

void orderForSolid(std::vector<PackSource>& files)
{
    std::stable_sort(files.begin(), files.end(), [](const PackSource& a, const PackSource& b) {
        std::string ea = extensionOf(a.relativeName);
        std::string eb = extensionOf(b.relativeName);
        if (ea != eb)
            return ea < eb;
        std::string na = lowered(a.relativeName);
        std::string nb = lowered(b.relativeName);
        if (na != nb)
            return na < nb;
        // Settles names that differ only in case, so the order does not depend on how the list
        // came in.
        return a.relativeName < b.relativeName;
    });
}

CommandExit writeSolidArea(FILE* out, const char* tempPath, const BuildOptions& options,
                        const std::vector<PackSource>& files, uint64_t& compressed)
{
    Plan plan = planData(files);
    if (files.size() > SolidFileCountMax || plan.blockCount > SolidBlockCountMax) {
        refuse("%zu files, %llu bytes: a solid area holds at most %u files and %u blocks of %u bytes", files.size(),
               static_cast<unsigned long long>(plan.total), SolidFileCountMax, SolidBlockCountMax,
               SolidBlockSizeMax);
        return ExitRefused;
    }
    std::vector<SolidBlock> blocks(plan.blockCount);
    for (uint32_t b = 0; b < plan.blockCount; ++b) {
        blocks[b].size = uint32_t(std::min<uint64_t>(plan.total - uint64_t(b) * SolidBlockSizeMax, SolidBlockSizeMax));
        blocks[b].storedSize = 1;
    }
    std::vector<SolidFile> rows(files.size());
    for (size_t i = 0; i < files.size(); ++i) {
        // Zeroing the whole field and copying at most its size less one keeps the name terminated
        // and the unused bytes the same in every run.
        memset(rows[i].relativeName, 0, sizeof rows[i].relativeName);
        memcpy(rows[i].relativeName, files[i].relativeName.data(),
               std::min(files[i].relativeName.size(), sizeof rows[i].relativeName - 1));
        rows[i].size = files[i].size;
    }
    // The index goes out first with stand-in sizes and again once the blocks are.
    uint64_t indexAt = tellPosition(out);
    auto cannotWrite = [tempPath](Progress* progress) {
        // Fetched first, because ending the progress display may do output that replaces the
        // system's last error.
        std::string why = systemReason();
        if (progress)
            endProgress(*progress);
        refuse("cannot write %s: %s", tempPath, why.c_str());
        return ExitWriteFailed;
    };
    if (!writeSolidIndex(out, blocks.data(), plan.blockCount, rows.data(), uint32_t(rows.size())))
        return cannotWrite(nullptr);

    // More threads than blocks would have nothing to do. No data means no threads, and the loop
    // below does not run.
    size_t threadCount = std::min<size_t>(options.jobs, plan.blockCount);
    Queue queue(files, plan, options.level, threadCount + 1);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < threadCount; ++i)
        threads.emplace_back(encodeBlocks, std::ref(queue));
    Progress progress = startProgress(options.quiet, files.size(), plan.total);
    CommandExit result = ExitDone;
    size_t fileAt = 0;
    for (uint32_t b = 0; b < plan.blockCount && result == ExitDone; ++b) {
        // Waiting by block number keeps the output in order, whichever worker finishes first.
        Slot& slot = queue.await(b);
        uint64_t done = uint64_t(b) * SolidBlockSizeMax;
        while (fileAt + 1 < files.size() && plan.starts[fileAt + 1] <= done)
            ++fileAt;
        if (!files.empty())
            showProgress(progress, fileAt, done, files[fileAt].relativeName.c_str());
        if (!slot.error.empty()) {
            endProgress(progress);
            refuse("%s", slot.error.c_str());
            result = ExitRefused;
        } else if (slot.data.size() > SolidStoredSizeMax) {
            endProgress(progress);
            refuse("block %u stores in %zu bytes, over %u", b + 1, slot.data.size(), SolidStoredSizeMax);
            result = ExitRefused;
        } else if (fwrite(slot.data.data(), 1, slot.data.size(), out) != slot.data.size()) {
            result = cannotWrite(&progress);
        } else {
            blocks[b].storedSize = uint32_t(slot.data.size());
            blocks[b].check = slot.check;
            blocks[b].filters = slot.filters;
            // Added to, not set, so the caller's starting value counts.
            compressed += slot.data.size();
        }
        queue.release(b);
    }
    endProgress(progress);
    // Comes before the joins: after a failure there can be blocks left that this thread will no
    // longer await or release.
    queue.finish();
    for (std::thread& thread : threads)
        thread.join();
    if (result != ExitDone)
        return result;
    // Overwrites the first index with the real sizes, checks and filters, then returns to the end
    // so that later writes land behind the blocks.
    if (!seekTo(out, indexAt) ||
        !writeSolidIndex(out, blocks.data(), plan.blockCount, rows.data(), uint32_t(rows.size())) ||
        !seekTo(out, 0, SEEK_END))
        return cannotWrite(nullptr);
    return ExitDone;
}
