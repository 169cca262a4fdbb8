#pragma once
// Layout of Uninstall.exe: the stub with its slot patched, then the record.
// C library only.
#include <cstdint>
#include <cstdio>
#include "app/setup_data.h"

constexpr uint32_t RecordFixedSize = 424;  // identity, folder and file count

// Finds the first 4-byte-aligned word equal to searchMarker in stub and
// overwrites it and the following word. False when no aligned word matches.
bool patchStubSlot(unsigned char* stub, uint32_t length, uint32_t searchMarker,
                   uint32_t newMarker, uint32_t stubSize);
// Appends the record of data (installDir written without trailing backslash).
bool writeUninstallRecord(FILE* file, const SetupData& data);
// Reads a record from file, positioned at its start. The recorded folder must
// equal expectedFolder without regard to ASCII case (null: not compared, the
// recorded folder is copied to recordedFolder when given). Fills identity,
// installedFiles, programsFolder and the four link lists; fileCount of data is
// left alone, the recorded count goes to recordedCount when given.
bool readUninstallRecordFrom(FILE* file, const char* expectedFolder, SetupData& data,
                             char* recordedFolder, int32_t* recordedCount);
