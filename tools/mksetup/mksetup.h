#pragma once
// The packer's model and operations: a manifest becomes a SetupData (header
// and shortcut lists) plus the files to pack; the format code reads it back.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>
#include "app/setup_data.h"
#include "package/file_words.h"

// One file to pack: where it comes from and its name below the installation folder.
struct PackSource {
    std::string sourcePath;
    std::string relativeName;   // backslashes, at most 99 characters
    uint64_t size;
};

struct Manifest {
    SetupData data;
    std::vector<PackSource> files;
    std::vector<std::string> folders;  // every source folder walked: a file added there changes the package

    Manifest() = default;
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;
    ~Manifest() { releaseSetupLists(data); }
};

// Messages on stderr; refuse returns false so that callers can return it.
bool refuse(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void warn(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Progress on one updating line (files and bytes done, rate, time left),
// shown only when stdout is a terminal and not asked to be quiet.
struct Progress {
    bool enabled;
    size_t lastWidth;
    size_t files;
    uint64_t bytes;
    std::chrono::steady_clock::time_point start;
    std::chrono::steady_clock::time_point shown;
};
Progress startProgress(bool quiet, size_t files, uint64_t bytes);
// filesDone and bytesDone count what is finished; name is the file at work.
void showProgress(Progress& progress, size_t filesDone, uint64_t bytesDone, const char* name);
void endProgress(Progress& progress);

bool loadManifest(const char* path, Manifest& manifest);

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
enum ExitCode {
    ExitDone = 0,
    ExitRefused = 1,    // input refused or damaged; nothing written
    ExitUsage = 2,
    ExitWriteFailed = 3,  // the output could not be written
};
ExitCode buildSetup(const BuildOptions& options);

bool inspectImage(const char* path, bool json);
bool verifyImage(const char* path, bool quiet);
