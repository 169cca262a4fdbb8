#include "install/solid_decoding.h"
#include <cstdlib>

namespace {

// Decoder i takes blocks i, i + count, i + 2 * count, ... in turn, each into
// its one buffer once the install is done with the one before: no two
// decoders share a buffer, and the install finds block b with decoder
// b % count.
struct Decoder {
    HANDLE thread;
    HANDLE decoded;   // the install may take the buffer
    HANDLE consumed;  // the install is done with it
    unsigned char* data;
    unsigned char* stored;
    bool good;
};

Decoder decoders[SolidDecodersMax];
uint32_t decoderCount;
const SolidArea* decodedArea;
HANDLE decodedImage;
volatile LONG stopping;
// The block whose buffer the install holds; blockCount when none.
uint32_t heldBlock;

DWORD WINAPI decodeBlocks(LPVOID parameter)
{
    uint32_t first = static_cast<uint32_t>(reinterpret_cast<INT_PTR>(parameter));
    Decoder& decoder = decoders[first];
    for (uint32_t b = first; b < decodedArea->blockCount; b += decoderCount) {
        if (b >= decoderCount)
            WaitForSingleObject(decoder.consumed, INFINITE);
        if (InterlockedCompareExchange(&stopping, 0, 0))
            break;
        const SolidBlock& block = decodedArea->blocks[b];
        decoder.good = readImageAt(decodedImage, block.offset, decoder.stored, block.storedSize) &&
                       decodeSolidBlock(block, decoder.stored, decoder.data);
        SetEvent(decoder.decoded);
    }
    return 0;
}

void freeDecoder(Decoder& decoder)
{
    if (decoder.decoded)
        CloseHandle(decoder.decoded);
    if (decoder.consumed)
        CloseHandle(decoder.consumed);
    free(decoder.data);
    free(decoder.stored);
    decoder = {};
}

bool prepareDecoder(Decoder& decoder, const SolidArea& area)
{
    decoder = {};
    decoder.decoded = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    decoder.consumed = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    decoder.data = static_cast<unsigned char*>(malloc(area.largestBlock));
    decoder.stored = static_cast<unsigned char*>(malloc(area.largestStored));
    if (decoder.decoded && decoder.consumed && decoder.data && decoder.stored)
        return true;
    freeDecoder(decoder);
    return false;
}

}  // namespace

bool readImageAt(HANDLE file, uint64_t offset, void* bytes, uint32_t length)
{
    // An offset in the request reads there whatever the handle's position:
    // decoders and the install read the one file at once.
    unsigned char* at = static_cast<unsigned char*>(bytes);
    while (length != 0) {
        OVERLAPPED where = {};
        where.Offset = static_cast<DWORD>(offset);
        where.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(file, at, length, &got, &where) || got == 0)
            return false;
        at += got;
        offset += got;
        length -= got;
    }
    return true;
}

bool startSolidDecoding(const SolidArea& area, HANDLE image)
{
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    uint32_t wanted = system.dwNumberOfProcessors;
    if (wanted > SolidDecodersMax)
        wanted = SolidDecodersMax;
    if (wanted > area.blockCount)
        wanted = area.blockCount;
    if (wanted == 0)
        wanted = 1;
    decodedArea = &area;
    decodedImage = image;
    stopping = 0;
    heldBlock = area.blockCount;
    decoderCount = 0;
    while (decoderCount < wanted && prepareDecoder(decoders[decoderCount], area))
        ++decoderCount;
    if (decoderCount == 0)
        return false;
    // The count is final before any decoder reads it.
    for (uint32_t i = 0; i < decoderCount; ++i) {
        decoders[i].thread = CreateThread(nullptr, 0, decodeBlocks, reinterpret_cast<LPVOID>(INT_PTR(i)), 0, nullptr);
        if (!decoders[i].thread) {
            // Its blocks would never come: the ones started stop.
            endSolidDecoding();
            return false;
        }
    }
    return true;
}

const unsigned char* solidBlockData(uint32_t block)
{
    static const unsigned char* held = nullptr;
    if (decoderCount == 0 || block >= decodedArea->blockCount)
        return nullptr;
    if (block == heldBlock)
        return held;
    if (heldBlock < decodedArea->blockCount)
        SetEvent(decoders[heldBlock % decoderCount].consumed);
    Decoder& decoder = decoders[block % decoderCount];
    WaitForSingleObject(decoder.decoded, INFINITE);
    heldBlock = block;
    held = decoder.good ? decoder.data : nullptr;
    return held;
}

void endSolidDecoding()
{
    InterlockedExchange(&stopping, 1);
    for (uint32_t i = 0; i < decoderCount; ++i)
        if (decoders[i].consumed)
            SetEvent(decoders[i].consumed);
    for (uint32_t i = 0; i < decoderCount; ++i) {
        if (decoders[i].thread) {
            WaitForSingleObject(decoders[i].thread, INFINITE);
            CloseHandle(decoders[i].thread);
        }
        freeDecoder(decoders[i]);
    }
    decoderCount = 0;
}
