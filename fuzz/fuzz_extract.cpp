// Extracts one stream and compares the output with a one-shot inflate of the
// bytes the extraction says it consumed.
#include <zlib.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "fuzz_input.h"
#include "package/extract.h"

namespace {

// Inflates data in one call sequence with large buffers; true when the stream ended.
bool inflateAll(const uint8_t* data, size_t size, std::vector<unsigned char>& out)
{
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<uint8_t*>(data);
    stream.avail_in = static_cast<uInt>(size);
    unsigned char block[1 << 16];
    int status;
    do {
        stream.next_out = block;
        stream.avail_out = sizeof block;
        status = inflate(&stream, Z_NO_FLUSH);
        out.insert(out.end(), block, block + (sizeof block - stream.avail_out));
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
    char* output = nullptr;
    size_t outputSize = 0;
    FILE* target = open_memstream(&output, &outputSize);
    if (!target) {
        fclose(package);
        return 0;
    }
    int32_t consumed = extractStream(target, package);
    bool complete = extractionComplete();
    fclose(target);
    fclose(package);

    if (consumed < 0 || static_cast<size_t>(consumed) > size)
        __builtin_trap();
    if (complete) {
        std::vector<unsigned char> expected;
        if (!inflateAll(bytes, static_cast<size_t>(consumed), expected) || expected.size() != outputSize ||
            (outputSize && memcmp(expected.data(), output, outputSize) != 0))
            __builtin_trap();
    }
    free(output);
    return 0;
}
