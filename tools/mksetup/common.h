#pragma once
// What every command of the packer shares: its messages and its progress line.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <vector>

// Messages on stderr; refuse returns false so that callers can return it.
bool refuse(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void warn(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Appends a whole file to bytes; false when it cannot be opened (opened, if
// given, says false) or read.
bool readFileBytes(const char* path, std::vector<unsigned char>& bytes, bool* opened = nullptr);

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
