#pragma once
// The seal in a stub's patch slot: the length and SHA-256 of the payload
// behind the stub, written when the payload is. A stub that finds its
// payload's bytes differ from its seal knows the file was changed after it
// was made. C library only: the hash itself is handed in, the system's on
// Windows and a library's on Linux.
#include <cstdint>
#include <cstdio>
#include "format/file_words.h"

struct PayloadSeal {
    uint64_t length;
    unsigned char digest[DigestSize];
};

// Hashes length bytes of file from offset start into digest. False when a
// read fails or the file ends first.
using DigestFunction = bool (*)(FILE* file, uint64_t start, uint64_t length, unsigned char* digest);

// The seal of a slot (bytes from its marker on).
PayloadSeal sealInSlot(const unsigned char* slot);
void putSealInSlot(unsigned char* slot, const PayloadSeal& seal);
// A seal of zeros: the payload was not sealed, and nothing is checked.
bool sealIsEmpty(const PayloadSeal& seal);
// Hashes what file (open for update) holds from payloadStart to its end and
// writes that seal into the slot at slotOffset. False on a read or write error.
bool sealPayload(FILE* file, uint64_t slotOffset, uint64_t payloadStart, DigestFunction digest);
// Whether length bytes of file from payloadStart hash to seal's digest; a
// file that ends first does not.
bool payloadMatchesSeal(FILE* file, uint64_t payloadStart, const PayloadSeal& seal, DigestFunction digest);
