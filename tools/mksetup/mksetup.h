#pragma once
// The packer's model and operations: a manifest becomes a SetupData (header
// and shortcut lists) plus the files to pack; the format code reads it back.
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

    Manifest() = default;
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;
    ~Manifest() { releaseSetupLists(data); }
};

// The fifteen text fields of the package header, in file order; requiredSpace follows.
struct HeaderField {
    const char* key;    // manifest and inspect text
    const char* name;   // JSON, as the field is named in code
    char* (*field)(SetupData&);
    int width;
};
extern const HeaderField headerFields[15];

// The four shortcut lists of the package, in file order.
struct ShortcutSection {
    const char* section;
    const char* name;
    ShortcutList SetupData::*list;
};
extern const ShortcutSection shortcutSections[4];

// Messages on stderr; refuse returns false so that callers can return it.
bool refuse(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));
void warn(const char* format, ...) __attribute__((format(gnu_printf, 1, 2)));

// Progress on one line, shown only when stdout is a terminal.
struct Progress {
    bool enabled;
    size_t lastWidth;
};
Progress startProgress();
void showProgress(Progress& progress, size_t done, size_t total, const char* name);
void endProgress(Progress& progress);

bool loadManifest(const char* path, Manifest& manifest);

// Files are compressed in pieces of this many bytes, in parallel; the bytes
// written depend on it, so every build of the packer uses the same.
constexpr uint32_t PackBlockSize = 1u << 19;

struct BuildOptions {
    const char* manifestPath;
    const char* stubPath;
    const char* outputPath;
    int level;
    unsigned jobs;
};
bool buildSetup(const BuildOptions& options);

// Patch slot of a stub as built: the first aligned 78 56 34 12. Returns its
// offset, or -1 when the bytes hold none.
long findSlot(const unsigned char* bytes, size_t length);

bool inspectImage(const char* path, bool json);
bool verifySetup(const char* path);
