#pragma once
// The inspect and verify commands: finished images read back.
#include <cstdint>
#include <cstdio>
#include "format/pe_header.h"
#include "format/setup_data.h"

bool inspectImage(const char* path, bool json);
bool verifyImage(const char* path, bool quiet);

// A setup file as verify has checked it, still open.
struct VerifiedSetup {
    const char* path;
    FILE* file;
    uint64_t size;
    const SetupData& data;  // the package's header and lists
    const PeFields* pe;     // null: the file has no PE header
};
// Checks a setup file as verify does, quietly, then hands it to use; false
// when the file is refused (use is not called) or use returns false.
bool useVerifiedSetup(const char* path, bool (*use)(const VerifiedSetup& setup, void* context), void* context);
