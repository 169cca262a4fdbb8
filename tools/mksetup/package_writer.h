#pragma once
// The build command: stub and package written from a manifest.
#include <cstdint>

// Files are compressed in pieces of this many bytes, in parallel; the bytes
// written depend on it, so every build of the packer uses the same.
constexpr uint32_t PackBlockSize = 1u << 19;

// Levels 0 to 9 are zlib's. Above them (where libdeflate is built in) every
// block goes through libdeflate at that level, which finds smaller encodings
// of the same format.
constexpr int ZlibMaxLevel = 9;
#ifdef MKSETUP_LIBDEFLATE
constexpr int MaxLevel = 12;
#else
constexpr int MaxLevel = ZlibMaxLevel;
#endif

struct BuildOptions {
    const char* manifestPath;
    const char* stubPath;
    const char* outputPath;
    int level;
    unsigned jobs;
    bool quiet;  // errors and warnings only
    const char* depfilePath;  // or null: where to list the inputs, as a make rule for the output
};

// Exit codes of the commands.
enum CommandExit {
    ExitDone = 0,
    ExitRefused = 1,    // input refused or damaged; nothing written
    ExitUsage = 2,
    ExitWriteFailed = 3,  // the output could not be written
};
CommandExit buildSetup(const BuildOptions& options);
