/*
 * Feeds zlib streams, whole, damaged, cut or followed by other bytes, to extractStream through
 * real temporary files and checks what its caller can see: the count of consumed input bytes, the
 * output and extractionComplete(). extract() does one such run and bundles the three results. The
 * flag is asked for without an argument, so it must be read after the call it belongs to and
 * before the next one. Two tests bypass extract(): one keeps a single input open over several
 * streams, the other writes to a simulated disk that fills up.
 */
#include "format/extract.h"
#include <gtest/gtest.h>
#include <zlib.h>
#include <random>
#include <string>
#include <vector>
#include "byte_builder.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes compressed(const Bytes& content, int level)
{
    // compressBound gives the worst-case length; compress2 replaces size with the real one, to
    // which the buffer is then cut.
    uLongf size = compressBound(content.size());
    Bytes stream(size);
    EXPECT_EQ(compress2(stream.data(), &size, content.data(), content.size(), level), Z_OK);
    stream.resize(size);
    return stream;
}

Bytes randomBytes(size_t length, unsigned seed)
{
    std::mt19937 generator(seed);
    Bytes bytes(length);
    for (unsigned char& byte : bytes)
        byte = static_cast<unsigned char>(generator());
    return bytes;
}

// Incompressible content whose stored stream is exactly size bytes long.
Bytes contentWithStreamSize(size_t size)
{
    // Level 0 stores the bytes and adds a little framing, so the content sought is slightly
    // shorter than size; the search tries the 64 lengths below it. The subtraction is unsigned, so
    // size must be at least 64.
    for (size_t length = size - 64; length < size; ++length) {
        Bytes content = randomBytes(length, 7);
        if (compressed(content, 0).size() == size)
            return content;
    }
    ADD_FAILURE() << "no content gives a stream of " << size << " bytes";
    return {};
}

// An output that takes `room` bytes and refuses every write after them, as a
// disk that fills up; it counts what it was offered.
struct FillingDisk {
    size_t room;
    size_t offered = 0;
};

ssize_t writeToFillingDisk(void* cookie, const char* /*data*/, size_t length)
{
    auto* disk = static_cast<FillingDisk*>(cookie);
    // Counted before the check, so offered includes the write that is refused; a write ending
    // exactly at room is still taken.
    disk->offered += length;
    // A short count, not -1: glibc's cookie streams take -1 for a huge count.
    if (disk->offered > disk->room)
        return 0;
    return static_cast<ssize_t>(length);
}

struct Extraction {
    int32_t consumed;
    Bytes output;
    bool complete;
};

Extraction extract(const Bytes& package)
{
    FILE* input = fileWith(package);
    FILE* output = tmpfile();
    int32_t consumed = extractStream(output, input);
    fflush(output);
    Extraction result{consumed, contentOf(output), extractionComplete()};
    fclose(input);
    fclose(output);
    return result;
}

TEST(ExtractStream, ConsumesExactlyTheStreamAndWritesTheWholeContent)
{
    struct Case {
        const char* what;
        Bytes content;
        int level;
    };
    std::string text = "Readme of the product.\r\n";
    const Case cases[] = {
        {"stream shorter than one block", Bytes(text.begin(), text.end()), 9},
        {"stream of exactly two blocks", contentWithStreamSize(2 * ExtractionBufferSize), 0},
        {"stream of exactly one block", contentWithStreamSize(ExtractionBufferSize), 0},
        {"one block inflating to a megabyte", Bytes(1 << 20, 'z'), 9},
        {"several blocks of mixed content", randomBytes(50000, 3), 6},
        {"empty content", Bytes(), 9},
    };
    for (const Case& c : cases) {
        Bytes stream = compressed(c.content, c.level);
        Extraction result = extract(stream);
        EXPECT_EQ(result.consumed, int32_t(stream.size())) << c.what;
        EXPECT_TRUE(result.complete) << c.what;
        EXPECT_TRUE(result.output == c.content) << c.what << ": " << result.output.size() << " bytes written";
    }
}

TEST(ExtractStream, StopsAtTheStreamEndAlthoughTheNextFileFollows)
{
    Bytes first = randomBytes(3000, 11);
    Bytes second = Bytes(20000, 's');
    Bytes firstStream = compressed(first, 6);
    ByteBuilder package;
    package.raw(firstStream).field("next.dat", 100).word(0).raw(compressed(second, 6));
    // Both streams must fit into one input buffer: then a single read can take in the next file's
    // bytes too, and the consumed count has to leave them out.
    ASSERT_LT(package.size(), size_t(ExtractionBufferSize));

    Extraction result = extract(package.bytes);
    EXPECT_EQ(result.consumed, int32_t(firstStream.size()));
    EXPECT_TRUE(result.complete);
    EXPECT_TRUE(result.output == first);
}

TEST(ExtractStream, SuccessiveStreamsStartFresh)
{
    Bytes contents[] = {Bytes(10000, 'a'), randomBytes(9000, 5), Bytes()};
    ByteBuilder package;
    std::vector<size_t> sizes;
    for (const Bytes& content : contents) {
        Bytes stream = compressed(content, 9);
        sizes.push_back(stream.size());
        package.raw(stream);
    }
    FILE* input = fileWith(package.bytes);
    long position = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
        FILE* output = tmpfile();
        ASSERT_EQ(extractStream(output, input), int32_t(sizes[i]));
        fflush(output);
        EXPECT_TRUE(contentOf(output) == contents[i]) << "file " << i;
        fclose(output);
        // The caller's side: back to the stream's start, then past it.
        position += static_cast<long>(sizes[i]);
        fseek(input, position, SEEK_SET);
    }
    fclose(input);
}

TEST(ExtractStream, DamagedOrShortStreamConsumesAnotherCount)
{
    Bytes content = randomBytes(6000, 9);
    content.resize(20000, 'q');
    Bytes stream = compressed(content, 6);

    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes badHeader = stream;
    // The two header bytes, taken as one big-endian number, must be a multiple of 31; flipping the
    // lowest bit changes it by 1.
    badHeader[1] ^= 0x01;  // header check fails
    Bytes badBlockType = stream;
    // The third byte opens the first deflate block: bit 0 is the final flag, bits 1 and 2 the
    // type, so 0x06 makes the type 3.
    badBlockType[2] |= 0x06;  // block type 3 is invalid
    Bytes cutInside(stream.begin(), stream.begin() + stream.size() / 2);
    // The last four bytes are the Adler-32 check; without two of them all the content can still
    // come out, hence the bound below allows the full size.
    Bytes cutBeforeCheck(stream.begin(), stream.end() - 2);
    const Case cases[] = {
        {"header damaged", badHeader},
        {"invalid block type", badBlockType},
        {"cut in the middle", cutInside},
        {"cut inside the check value", cutBeforeCheck},
        {"no stream at all", Bytes()},
    };
    for (const Case& c : cases) {
        Extraction result = extract(c.bytes);
        EXPECT_NE(result.consumed, int32_t(stream.size())) << c.what;
        EXPECT_FALSE(result.complete) << c.what;
        EXPECT_LE(result.output.size(), content.size()) << c.what;
    }
}

TEST(ExtractStream, DamageThatKeepsTheStreamParseableIsOnlySeenByTheCheck)
{
    Bytes content = randomBytes(5000, 13);
    struct Case {
        const char* what;
        int level;
        long offsetFromEnd;
    };
    const Case cases[] = {
        {"stored data byte", 0, 2000},
        {"check value byte", 0, 1},
        {"compressed check value byte", 9, 2},
    };
    for (const Case& c : cases) {
        Bytes stream = compressed(content, c.level);
        // A changed stored byte is still valid data, and the check value is not part of the
        // deflate data, so the parser reaches the end as usual and the count matches; the flag
        // alone tells.
        stream[stream.size() - c.offsetFromEnd] ^= 0x10;
        Extraction result = extract(stream);
        EXPECT_EQ(result.consumed, int32_t(stream.size())) << c.what;
        EXPECT_FALSE(result.complete) << c.what;
    }
}

TEST(ExtractStream, StopsAtTheFirstWriteThatFails)
{
    Bytes content(8 << 20, 'z');
    Bytes stream = compressed(content, 9);
    ASSERT_GT(stream.size(), size_t(ExtractionBufferSize));  // more than one input block
    struct Case {
        const char* what;
        size_t room;
    };
    const Case cases[] = {
        {"full before the first write", 0},
        {"fills in the middle", 1 << 20},
        {"only the last write fails", content.size() - 1},
    };
    for (const Case& c : cases) {
        FillingDisk disk{c.room};
        FILE* input = fileWith(stream);
        FILE* output = fopencookie(&disk, "wb", cookie_io_functions_t{nullptr, writeToFillingDisk, nullptr, nullptr});
        ASSERT_TRUE(output);
        // Without buffering a write reaches the disk at once, so extractStream can see the
        // refusal; a stdio buffer could hold it back until fclose.
        setvbuf(output, nullptr, _IONBF, 0);
        extractStream(output, input);
        EXPECT_FALSE(extractionComplete()) << c.what;
        // The refused write counts too, so up to one output block beyond room is allowed.
        EXPECT_LE(disk.offered, c.room + ExtractionBufferSize) << c.what << ": kept inflating after the failure";
        fclose(output);
        fclose(input);
    }
}

}  // namespace
