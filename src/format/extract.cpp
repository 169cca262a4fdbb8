#include "format/extract.h"
#include <zlib.h>

namespace {

// One extraction at a time: the install worker or, unattended, the main thread.
z_stream stream;
unsigned char inputBuffer[ExtractionBufferSize];
unsigned char outputBuffer[ExtractionBufferSize];
bool streamEnded;
bool writeFailed;

}  // namespace

int fillInput(FILE* package)
{
    if (stream.avail_in != 0)
        return static_cast<int>(stream.avail_in);
    stream.next_in = inputBuffer;
    stream.avail_in = static_cast<uInt>(fread(inputBuffer, 1, sizeof inputBuffer, package));
    return static_cast<int>(stream.avail_in);
}

int flushOutput(FILE* output)
{
    int pending = ExtractionBufferSize - static_cast<int>(stream.avail_out);
    if (pending != 0) {
        // The caller still finds the error (ferror, fclose); stopping here
        // spares inflating the rest of a large file into a full disk.
        if (fwrite(outputBuffer, 1, pending, output) != static_cast<size_t>(pending))
            writeFailed = true;
        stream.next_out = outputBuffer;
        stream.avail_out = ExtractionBufferSize;
    }
    return pending;
}

int32_t extractStream(FILE* output, FILE* package)
{
    stream.next_in = inputBuffer;
    stream.avail_in = 0;
    stream.next_out = outputBuffer;
    stream.avail_out = ExtractionBufferSize;
    stream.zalloc = Z_NULL;
    stream.zfree = Z_NULL;
    stream.opaque = Z_NULL;
    streamEnded = false;
    writeFailed = false;
    if (inflateInit_(&stream, ZLIB_VERSION, static_cast<int>(sizeof stream)) != Z_OK)
        return 0;

    // Flush after every call: one input block may inflate to many output buffers.
    while (fillInput(package) != 0) {
        int status = inflate(&stream, Z_NO_FLUSH);
        flushOutput(output);
        if (status != Z_OK || writeFailed)
            break;
    }
    // Drain what the decompressor still holds once the input has run out.
    int status = Z_OK;
    int flushed = 1;
    while (!writeFailed && flushed != 0 && status == Z_OK) {
        status = inflate(&stream, Z_FINISH);
        flushed = flushOutput(output);
    }
    // A finished stream answers Z_STREAM_END again; a damaged one repeats its
    // error. Output that could not be written is no finished file.
    streamEnded = status == Z_STREAM_END && !writeFailed;

    int32_t consumed = static_cast<int32_t>(stream.total_in);
    inflateEnd(&stream);
    return consumed;
}

bool extractionComplete()
{
    return streamEnded;
}
