#pragma once
// SHA-256 for the packer: OpenSSL's on Linux, the system's CNG on Windows.
#include <cstdint>
#include <cstdio>

// Hashes length bytes of file from offset start into digest (32 bytes).
// False when the file ends first or a read fails.
bool sha256FileRange(FILE* file, uint64_t start, uint64_t length, unsigned char* digest);
