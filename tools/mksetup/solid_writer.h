#pragma once
// The solid area: the files in LZMA2 blocks behind the registrations.
#include <cstdint>
#include <cstdio>
#include <vector>
#include "manifest.h"
#include "package_writer.h"

// The order the files go into the blocks: by extension, then by name (both
// without regard to ASCII case, then as stored), so that files alike meet.
void orderForSolid(std::vector<PackSource>& files);
// Writes the index and the blocks at out's position: blocks of at most
// SolidBlockSizeMax, each encoded on its own (so the bytes are the same for
// any --jobs) at the level's preset (levels 10 and up: preset 9, extreme),
// blocks that hold a PE image also through the x86 BCJ filter, the smaller
// kept. compressed gets the blocks' stored bytes.
CommandExit writeSolidArea(FILE* out, const char* tempPath, const BuildOptions& options,
                        const std::vector<PackSource>& files, uint64_t& compressed);
