// Writes stub + package: the stub with its slot patched, the header, the four
// shortcut lists and the files, each one zlib stream compressed in parallel.
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>
#include <zlib.h>
#ifdef _WIN32
#include <windows.h>
#endif
#include "mksetup.h"
#include "package/package_format.h"
#include "package/uninstall_record.h"

namespace {

using Bytes = std::vector<unsigned char>;

bool readStub(const char* path, Bytes& stub)
{
    FILE* file = fopen(path, "rb");
    if (!file)
        return refuse("cannot open stub %s", path);
    unsigned char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        stub.insert(stub.end(), buffer, buffer + got);
    bool ok = !ferror(file);
    fclose(file);
    if (!ok)
        return refuse("cannot read stub %s", path);
    return true;
}

uint32_t wordAt(const unsigned char* bytes)
{
    return bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24;
}

// The stub records its own length in the slot: that is where the package starts.
bool patchStub(const char* path, Bytes& stub)
{
    long slot = findSlot(stub.data(), stub.size());
    if (slot < 0)
        return refuse("stub %s has no patch slot (no 4-byte-aligned 78 56 34 12)", path);
    if (wordAt(&stub[slot + 4]) != 0)
        return refuse("stub %s is already packed (its slot at offset %ld holds stub size %u)", path, slot,
                      wordAt(&stub[slot + 4]));
    if (stub.size() > UINT32_MAX)
        return refuse("stub %s is too large", path);
    uint32_t size = uint32_t(stub.size());
    return patchStubSlot(stub.data(), size, SetupMarker, SetupMarker, size);
}

struct Compressed {
    Bytes stream;
    bool ready;
    std::string error;
};

// One zlib stream (RFC 1950) of the whole file, read in blocks.
bool compressFile(const PackSource& source, int level, Compressed& result)
{
    FILE* file = fopen(source.sourcePath.c_str(), "rb");
    if (!file) {
        result.error = "cannot open " + source.sourcePath;
        return false;
    }
    z_stream z = {};
    if (deflateInit(&z, level) != Z_OK) {
        fclose(file);
        result.error = "cannot start the compressor for " + source.sourcePath;
        return false;
    }
    static const size_t Block = 65536;
    std::vector<unsigned char> input(Block);
    uint64_t total = 0;
    int status = Z_OK;
    bool ok = true;
    Bytes& out = result.stream;
    out.clear();
    for (;;) {
        size_t got = fread(input.data(), 1, Block, file);
        if (ferror(file)) {
            result.error = "cannot read " + source.sourcePath;
            ok = false;
            break;
        }
        total += got;
        int flush = got < Block ? Z_FINISH : Z_NO_FLUSH;
        z.next_in = input.data();
        z.avail_in = uInt(got);
        do {
            size_t used = out.size();
            out.resize(used + Block);
            z.next_out = out.data() + used;
            z.avail_out = uInt(Block);
            status = deflate(&z, flush);
            out.resize(used + Block - z.avail_out);
            if (status == Z_STREAM_ERROR)
                break;
        } while (z.avail_out == 0 || (flush == Z_FINISH && status != Z_STREAM_END));
        if (flush == Z_FINISH || status == Z_STREAM_ERROR)
            break;
    }
    deflateEnd(&z);
    if (ok && status != Z_STREAM_END) {
        result.error = "cannot compress " + source.sourcePath;
        ok = false;
    }
    fclose(file);
    if (ok && total != source.size) {
        result.error = source.sourcePath + " changed while it was packed";
        ok = false;
    }
    if (ok && out.size() > UINT32_MAX) {
        result.error = source.sourcePath + " compresses to more than 4 GB";
        ok = false;
    }
    if (!ok)
        out.clear();
    return ok;
}

// Workers compress ahead of the writer by at most Window files, so that
// memory stays bounded by a few compressed files.
struct Pool {
    const std::vector<PackSource>& files;
    int level;
    std::vector<Compressed> results;
    std::mutex lock;
    std::condition_variable changed;
    size_t next;
    size_t written;
    size_t window;
    bool stop;
};

void worker(Pool& pool)
{
    for (;;) {
        size_t index;
        {
            std::unique_lock<std::mutex> guard(pool.lock);
            pool.changed.wait(guard, [&] {
                return pool.stop || pool.next >= pool.files.size() || pool.next < pool.written + pool.window;
            });
            if (pool.stop || pool.next >= pool.files.size())
                return;
            index = pool.next++;
        }
        Compressed result;
        result.ready = false;
        compressFile(pool.files[index], pool.level, result);
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.results[index].stream.swap(result.stream);
        pool.results[index].error.swap(result.error);
        pool.results[index].ready = true;
        pool.changed.notify_all();
    }
}

bool writeBytes(FILE* file, const void* bytes, size_t length)
{
    return fwrite(bytes, 1, length, file) == length;
}

bool writeFiles(FILE* out, const char* tempPath, const std::vector<PackSource>& files, int level, unsigned jobs,
                uint64_t& compressed)
{
    if (!writeFileCount(out, uint32_t(files.size())))
        return refuse("cannot write %s", tempPath);

    Pool pool{files, level, std::vector<Compressed>(files.size()), {}, {}, 0, 0, size_t(jobs) * 2, false};
    std::vector<std::thread> threads;
    for (unsigned i = 0; i < jobs && i < files.size(); ++i)
        threads.emplace_back(worker, std::ref(pool));

    Progress progress = startProgress();
    bool ok = true;
    for (size_t i = 0; i < files.size() && ok; ++i) {
        Compressed result;
        {
            std::unique_lock<std::mutex> guard(pool.lock);
            pool.changed.wait(guard, [&] { return pool.results[i].ready; });
            result.stream.swap(pool.results[i].stream);
            result.error.swap(pool.results[i].error);
        }
        showProgress(progress, i + 1, files.size(), files[i].relativeName.c_str());
        if (!result.error.empty()) {
            endProgress(progress);
            ok = refuse("%s", result.error.c_str());
            break;
        }
        compressed += result.stream.size();
        if (!writePackedFileHeader(out, files[i].relativeName.c_str(), uint32_t(result.stream.size())) ||
            !writeBytes(out, result.stream.data(), result.stream.size())) {
            endProgress(progress);
            ok = refuse("cannot write %s", tempPath);
        }
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.written = i + 1;
        pool.changed.notify_all();
    }
    endProgress(progress);
    {
        std::lock_guard<std::mutex> guard(pool.lock);
        pool.stop = true;
        pool.changed.notify_all();
    }
    for (std::thread& thread : threads)
        thread.join();
    return ok;
}

bool replaceFile(const char* from, const char* to)
{
#ifdef _WIN32
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING) != 0;
#else
    return rename(from, to) == 0;
#endif
}

}  // namespace

long findSlot(const unsigned char* bytes, size_t length)
{
    for (size_t offset = 0; offset + 8 <= length; offset += 4)
        if (wordAt(bytes + offset) == SetupMarker)
            return long(offset);
    return -1;
}

bool buildSetup(const BuildOptions& options)
{
    Manifest manifest;
    if (!loadManifest(options.manifestPath, manifest))
        return false;
    Bytes stub;
    if (!readStub(options.stubPath, stub) || !patchStub(options.stubPath, stub))
        return false;

    std::string tempPath = std::string(options.outputPath) + ".part";
    FILE* out = fopen(tempPath.c_str(), "wb");
    if (!out)
        return refuse("cannot create %s", tempPath.c_str());
    // Header and specs go out as held in memory: the manifest zero-filled them.
    bool ok = writeBytes(out, stub.data(), stub.size()) && writePackageHeader(out, manifest.data) &&
              writePackageLists(out, manifest.data);
    if (!ok)
        refuse("cannot write %s", tempPath.c_str());
    uint64_t compressed = 0;
    ok = ok && writeFiles(out, tempPath.c_str(), manifest.files, options.level, options.jobs, compressed);
    if (fclose(out) != 0 && ok)
        ok = refuse("cannot write %s", tempPath.c_str());
    if (ok && !replaceFile(tempPath.c_str(), options.outputPath))
        ok = refuse("cannot rename %s to %s", tempPath.c_str(), options.outputPath);
    if (!ok) {
        remove(tempPath.c_str());
        return false;
    }

    uint64_t input = 0;
    for (const PackSource& file : manifest.files)
        input += file.size;
    std::error_code error;
    uint64_t size = std::filesystem::file_size(options.outputPath, error);
    printf("%s: %zu files, %llu bytes compressed to %llu; %llu bytes with the %zu-byte stub\n",
           options.outputPath, manifest.files.size(), static_cast<unsigned long long>(input),
           static_cast<unsigned long long>(compressed), static_cast<unsigned long long>(size), stub.size());
    return true;
}
