#pragma once
// SHA-256 by the system's own code: CNG from the system folder, or CryptoAPI
// where there is no CNG. Either runs at the system's speed, with the
// processor's hash instructions where the system uses them.
#include <windows.h>
#include <cstdint>
#include <cstdio>

// Hashes length bytes of file from offset start into digest (32 bytes), in
// large reads straight into one buffer. False when the file ends first, a read
// fails or the system has no SHA-256.
bool hashFileRange(FILE* file, uint64_t start, uint64_t length, unsigned char* digest);
// Whether this system has a SHA-256 at all (Windows 98, ME and 2000, and XP
// before its third service pack, have neither kind).
bool systemHashAvailable();
// How far the hash under way has come, in thousandths of its length.
LONG hashProgress();
