#include "common.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

static void printLine(const char* kind, const char* format, va_list args)
{
    fprintf(stderr, "mksetup: %s: ", kind);
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
}

bool refuse(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printLine("error", format, args);
    va_end(args);
    return false;
}

void warn(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    printLine("warning", format, args);
    va_end(args);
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
    fclose(file);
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
