#include "format/payload_seal.h"
#include <cstring>

PayloadSeal sealInSlot(const unsigned char* slot)
{
    PayloadSeal seal;
    seal.length = wordAt(slot + SlotLengthOffset) | uint64_t(wordAt(slot + SlotLengthOffset + 4)) << 32;
    memcpy(seal.digest, slot + SlotDigestOffset, DigestSize);
    return seal;
}

void putSealInSlot(unsigned char* slot, const PayloadSeal& seal)
{
    putWord(slot + SlotLengthOffset, uint32_t(seal.length));
    putWord(slot + SlotLengthOffset + 4, uint32_t(seal.length >> 32));
    memcpy(slot + SlotDigestOffset, seal.digest, DigestSize);
}

bool sealIsEmpty(const PayloadSeal& seal)
{
    if (seal.length)
        return false;
    for (unsigned char byte : seal.digest)
        if (byte)
            return false;
    return true;
}

bool sealPayload(FILE* file, uint64_t slotOffset, uint64_t payloadStart, DigestFunction digest)
{
    if (fflush(file) != 0 || !seekTo(file, 0, SEEK_END))
        return false;
    uint64_t end = tellPosition(file);
    if (end < payloadStart)
        return false;
    PayloadSeal seal = {end - payloadStart, {}};
    if (!digest(file, payloadStart, seal.length, seal.digest))
        return false;
    // The marker and stub size stay as they are: only the seal is written.
    unsigned char slot[SlotSize];
    putSealInSlot(slot, seal);
    size_t sealSize = SlotSize - SlotLengthOffset;
    return seekTo(file, slotOffset + SlotLengthOffset) &&
           fwrite(slot + SlotLengthOffset, 1, sealSize, file) == sealSize && fflush(file) == 0;
}

bool payloadMatchesSeal(FILE* file, uint64_t payloadStart, const PayloadSeal& seal, DigestFunction digest)
{
    unsigned char found[DigestSize];
    return digest(file, payloadStart, seal.length, found) && memcmp(found, seal.digest, DigestSize) == 0;
}
