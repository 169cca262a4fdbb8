#include "common.h"
#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

namespace {

bool strict = false;
unsigned errors = 0;
// While held, reports wait here with their line, to come out in line order.
bool holding = false;
std::vector<std::pair<int, std::string>> held;
// The manifest line that reports without a line of their own belong to.
const char* locationFile = nullptr;
int locationLine = 0;

// A warning under --strict is an error in every way: its line and its count.
void report(bool warning, const char* file, int line, const char* format, va_list args)
{
    if (warning && strict)
        warning = false;
    if (!warning)
        ++errors;
    if (!file && locationFile) {
        file = locationFile;
        line = locationLine;
    }
    char start[64];
    if (!file)
        snprintf(start, sizeof start, "mksetup: %s: ", warning ? "warning" : "error");
    else if (line > 0)
        snprintf(start, sizeof start, ":%d: %s", line, warning ? "warning: " : "");
    else
        snprintf(start, sizeof start, ": %s", warning ? "warning: " : "");
    va_list copy;
    va_copy(copy, args);
    int length = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text = std::string(file ? file : "") + start;
    size_t at = text.size();
    text.resize(at + size_t(length > 0 ? length : 0) + 1);
    vsnprintf(&text[at], text.size() - at, format, args);
    text.back() = '\n';
    if (!holding) {
        fputs(text.c_str(), stderr);
        return;
    }
    // What names no line comes after the lines.
    held.push_back({file && line > 0 ? line : INT32_MAX, text});
}

}  // namespace

bool refuse(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(false, nullptr, 0, format, args);
    va_end(args);
    return false;
}

void warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(true, nullptr, 0, format, args);
    va_end(args);
}

bool refuseAt(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(false, file, line, format, args);
    va_end(args);
    return false;
}

void warnAt(const char* file, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    report(true, file, line, format, args);
    va_end(args);
}

void holdReports()
{
    holding = true;
}

void releaseReports()
{
    std::stable_sort(held.begin(), held.end(),
                     [](const std::pair<int, std::string>& a, const std::pair<int, std::string>& b) {
                         return a.first < b.first;
                     });
    for (const auto& entry : held)
        fputs(entry.second.c_str(), stderr);
    held.clear();
    holding = false;
}

void reportAt(const char* file, int line)
{
    locationFile = file;
    locationLine = line;
}

void takeWarningsAsErrors()
{
    strict = true;
}

unsigned errorCount()
{
    return errors;
}

std::string hexText(const unsigned char* bytes, size_t size)
{
    std::string text;
    char pair[3];
    for (size_t i = 0; i < size; ++i) {
        snprintf(pair, sizeof pair, "%02x", bytes[i]);
        text += pair;
    }
    return text;
}

bool readFileBytes(const char* path, std::vector<unsigned char>& bytes, bool* opened)
{
    FILE* file = fopen(path, "rb");
    if (opened)
        *opened = file != nullptr;
    if (!file)
        return false;
    unsigned char buffer[65536];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, file)) > 0)
        bytes.insert(bytes.end(), buffer, buffer + got);
    bool ok = !ferror(file);
    // The caller words the read error from errno, which the close must not change.
    int readError = errno;
    fclose(file);
    errno = readError;
    return ok;
}

Progress startProgress(bool quiet, size_t files, uint64_t bytes)
{
#ifdef _WIN32
    bool terminal = _isatty(_fileno(stdout)) != 0;
#else
    bool terminal = isatty(fileno(stdout)) != 0;
#endif
    auto now = std::chrono::steady_clock::now();
    return Progress{terminal && !quiet, 0, files, bytes, now, now};
}

void showProgress(Progress& progress, size_t filesDone, uint64_t bytesDone, const char* name)
{
    if (!progress.enabled)
        return;
    using namespace std::chrono;
    auto now = steady_clock::now();
    // A few updates a second are enough to read; thousands of small files
    // would otherwise spend their time on the terminal.
    if (progress.lastWidth && now - progress.shown < milliseconds(100))
        return;
    progress.shown = now;
    double seconds = duration<double>(now - progress.start).count();
    // One terminal line, or the carriage return no longer reaches its start.
    const size_t MaxWidth = 79;
    char line[MaxWidth + 1];
    int prefix = snprintf(line, sizeof line, "[%zu/%zu] %.1f/%.1f MB", filesDone, progress.files, bytesDone / 1e6,
                          progress.bytes / 1e6);
    // The rate of the first moments says little.
    if (seconds >= 0.2 && bytesDone && prefix > 0 && size_t(prefix) < MaxWidth) {
        double rate = bytesDone / seconds;
        unsigned long left = static_cast<unsigned long>((progress.bytes - bytesDone) / rate + 0.5);
        prefix += snprintf(line + prefix, sizeof line - size_t(prefix), ", %.1f MB/s, %lu:%02lu left", rate / 1e6,
                           left / 60, left % 60);
    }
    if (prefix < 0 || size_t(prefix) + 2 >= MaxWidth)
        return;
    line[prefix++] = ' ';
    line[prefix++] = ' ';
    size_t room = MaxWidth - size_t(prefix);
    size_t nameLength = strlen(name);
    char* out = line + prefix;
    if (nameLength > room) {
        memcpy(out, "...", 3);
        memcpy(out + 3, name + nameLength - (room - 3), room - 3);
        out[room] = '\0';
    } else {
        memcpy(out, name, nameLength + 1);
    }
    size_t width = strlen(line);
    // Blank out the rest of a longer previous line.
    size_t pad = progress.lastWidth > width ? progress.lastWidth - width : 0;
    printf("\r%s%*s", line, int(pad), "");
    fflush(stdout);
    progress.lastWidth = width;
}

void endProgress(Progress& progress)
{
    if (progress.enabled && progress.lastWidth) {
        printf("\r%*s\r", int(progress.lastWidth), "");
        fflush(stdout);
    }
    progress.lastWidth = 0;
}
