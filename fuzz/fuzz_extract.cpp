// Extracts one stream and compares the output with a one-shot inflate of the
// bytes the extraction says it consumed. Both sides are compared by length and
// CRC-32 as they stream past, so no output is kept in memory. The output takes
// at most OutputRoom bytes, as a disk that fills up: an input that inflates to
// megabytes then costs one mebibyte, not its whole length, and the extraction
// must stop within one buffer of the refused write and not call it complete.
#include <zlib.h>
#include <cstdlib>
#include <cstring>
#include "format/extract.h"
#include "fuzz_input.h"

namespace {

constexpr size_t OutputRoom = 1 << 20;

struct Digest {
    uLong crc = crc32(0, nullptr, 0);
    size_t size = 0;
    size_t refused = 0;

    void add(const unsigned char* data, size_t length)
    {
        crc = crc32_z(crc, data, length);
        size += length;
    }
};

ssize_t digestWrite(void* cookie, const char* data, size_t length)
{
    auto* digest = static_cast<Digest*>(cookie);
    // A short count, not -1: glibc's cookie streams take -1 for a huge count.
    if (digest->size + length > OutputRoom) {
        digest->refused += length;
        return 0;
    }
    digest->add(reinterpret_cast<const unsigned char*>(data), length);
    return static_cast<ssize_t>(length);
}

// Inflates data in one call sequence with a large buffer; true when the stream ended.
bool inflateAll(const uint8_t* data, size_t size, Digest& out)
{
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<uint8_t*>(data);
    stream.avail_in = static_cast<uInt>(size);
    static unsigned char block[1 << 16];
    int status;
    do {
        stream.next_out = block;
        stream.avail_out = sizeof block;
        status = inflate(&stream, Z_NO_FLUSH);
        out.add(block, sizeof block - stream.avail_out);
    } while (status == Z_OK);
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FILE* package = openInput(bytes, size);
    if (!package)
        return 0;
    Digest output;
    FILE* target = fopencookie(&output, "wb", cookie_io_functions_t{nullptr, digestWrite, nullptr, nullptr});
    if (!target) {
        fclose(package);
        return 0;
    }
    setvbuf(target, nullptr, _IONBF, 0);
    int32_t consumed = extractStream(target, package);
    bool complete = extractionComplete();
    fclose(target);
    fclose(package);

    if (consumed < 0 || static_cast<size_t>(consumed) > size)
        __builtin_trap();
    if (output.refused != 0 && (complete || output.refused > ExtractionBufferSize))
        __builtin_trap();
    if (complete) {
        Digest expected;
        if (!inflateAll(bytes, static_cast<size_t>(consumed), expected) || expected.size != output.size ||
            expected.crc != output.crc)
            __builtin_trap();
    }
    return 0;
}
