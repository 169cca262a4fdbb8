#pragma once
// The solid area's blocks, decoded ahead on worker threads while the install
// writes the files one by one in package order.
//
// Memory: each decoder holds the area's largest block and largest stored
// stream, at most SolidBlockSizeMax and SolidStoredSizeMax, and there are at
// most SolidDecodersMax of them: about 257 MiB at the most, whatever the
// package's size, so that the 32-bit stub stays well inside its 2 GiB.
#include <windows.h>
#include <cstdint>
#include "format/solid_area.h"

constexpr uint32_t SolidDecodersMax = 4;

// Starts up to one decoder per processor (at most SolidDecodersMax, at most
// one per block) reading image, a handle that allows reads at any offset.
// Fewer when memory runs short; false when not even one can start.
bool startSolidDecoding(const SolidArea& area, HANDLE image);
// Block's decoded bytes, waiting until they are there; null when the block
// is damaged or could not be read. Blocks are asked for in order: asking for
// the next one hands the previous one's buffer back to its decoder.
const unsigned char* solidBlockData(uint32_t block);
// Stops the decoders, waits for them and frees their buffers.
void endSolidDecoding();

// Reads length bytes at offset of a file handle without moving any stream's
// position over it; false when fewer arrive.
bool readImageAt(HANDLE file, uint64_t offset, void* bytes, uint32_t length);
