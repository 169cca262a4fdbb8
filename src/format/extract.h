#pragma once
// Expands one zlib stream from the package file into an output file, through
// two fixed 4096-byte buffers. C library and zlib only.
#include <cstdint>
#include <cstdio>

constexpr int ExtractionBufferSize = 4096;

// Returns the number of compressed bytes the decompressor consumed (total_in);
// 0 when the decompressor cannot be initialised. Stops at the first write to
// output that fails.
int32_t extractStream(FILE* output, FILE* package);
// Whether the last extractStream reached the stream's end with a matching
// Adler-32 and wrote all of its output. A stream damaged inside its data can
// still consume exactly its compressedSize (zlib counts the check bytes before
// refusing them), so callers test this as well as the count.
bool extractionComplete();
int fillInput(FILE* package);
int flushOutput(FILE* output);
