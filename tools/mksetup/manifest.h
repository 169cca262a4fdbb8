#pragma once
// The packer's model: a manifest becomes a SetupData (header, shortcut lists
// and registrations) plus the files to pack; the format code reads it back.
#include <cstdint>
#include <string>
#include <vector>
#include "branding.h"
#include "format/setup_data.h"

#ifdef MKSETUP_LZMA
constexpr bool PackerHasLzma = true;
#else
constexpr bool PackerHasLzma = false;
#endif

// One file to pack: where it comes from and its name below the installation folder.
struct PackSource {
    std::string sourcePath;
    std::string relativeName;   // backslashes, at most 99 characters
    uint64_t size;
    int line;   // of the [Files] entry that brought it
};

struct Manifest {
    SetupData data;
    std::vector<PackSource> files;
    std::vector<std::string> folders;  // every source folder walked: a file added there changes the package
    Branding branding;
    // The files in LZMA2 solid blocks (Compression=lzma, the default where
    // the packer has liblzma), or each its own zlib stream (Compression=zlib).
    bool solid = PackerHasLzma;
    int compressionLine = 0;

    Manifest() = default;
    Manifest(const Manifest&) = delete;
    Manifest& operator=(const Manifest&) = delete;
    ~Manifest() { releaseSetupLists(data); }
};

// Reports every error of the manifest, each with its line, before it
// returns false.
bool loadManifest(const char* path, Manifest& manifest);
