#pragma once
// The one listing of a folder that every walk of the uninstall shares.
#include "format/setup_data.h"

// What an entry is. A junction or symbolic link (a reparse point) is a leaf:
// it may lead anywhere, such as the user's documents, so no walk enters it,
// and removing it removes the link, never what it points to.
enum EntryKind { FileEntry, FolderEntry, FileLinkEntry, FolderLinkEntry };

// Called for each entry whose name does not begin with a dot; returning false ends the walk.
using EntryVisitor = bool (*)(const char* path, EntryKind kind, void* context);

// Lists folder\*.* and hands every entry to visit. False when the listing cannot start.
bool walkFolder(const char* folder, EntryVisitor visit, void* context);

// Builds folder\name for an installed-file name of the record; false when the
// name fails the name rule (a damaged or forged record may climb out of the
// folder: such a name is not the install's and is left alone) or the path
// does not fit.
bool joinRecordedName(char (&path)[PathWidth], const char* folder, const char* name);
