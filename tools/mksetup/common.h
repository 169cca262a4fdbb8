#pragma once
// What every command of the packer shares: its messages and its progress line.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Messages on stderr; refuse returns false so that callers can return it.
// One about a line of a file starts "FILE:LINE: " ("FILE: " for line 0), as
// a compiler's does, so that editors and build logs lead to it; a warning
// says "warning: " after that. Others start "mksetup: error: " or
// "mksetup: warning: ".
bool refuse(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void warn(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
bool refuseAt(const char* file, int line, const char* format, ...) __attribute__((format(gnu_printf, 3, 4)));
void warnAt(const char* file, int line, const char* format, ...) __attribute__((format(gnu_printf, 3, 4)));
// Between these, reports are kept and then written in line order: a file's
// checks run after it is read, so they find errors out of order.
void holdReports();
void releaseReports();
// Until reportAt(nullptr, 0), refuse and warn name this line of file: what
// is checked for a manifest line is reported at it.
void reportAt(const char* file, int line);
// From now on every warning is reported and counted as an error (--strict).
void takeWarningsAsErrors();
// The errors reported so far, warnings taken as errors included.
unsigned errorCount();

// Bytes as hexadecimal digits, two a byte, in lower case (a digest as sha256sum shows it).
std::string hexText(const unsigned char* bytes, size_t size);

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
