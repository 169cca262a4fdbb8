#pragma once
// The one listing of a folder that every walk of the uninstall shares.
#include "app/setup_data.h"

// Called for each entry whose name does not begin with a dot; returning false ends the walk.
using EntryVisitor = bool (*)(const char* path, bool isFolder, void* context);

// Lists folder\*.* and hands every entry to visit. False when the listing cannot start.
bool walkFolder(const char* folder, EntryVisitor visit, void* context);

// Builds folder\name into path; false when it does not fit a path. The name is
// read up to nameWidth bytes, so record fields without a terminator stay bounded.
bool joinPath(char (&path)[PathWidth], const char* folder, const char* name, size_t nameWidth = PathWidth);

// Builds folder\name for an installed-file name of the record; false when the
// name fails the name rule (a damaged or forged record may climb out of the
// folder: such a name is not the install's and is left alone) or the path
// does not fit.
bool joinRecordedName(char (&path)[PathWidth], const char* folder, const char* name);
