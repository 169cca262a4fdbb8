#pragma once
// The file a run reads its payload from, opened once and held until the
// process ends. Nobody may write, rename or delete it meanwhile, so what the
// start-up checked is what the install and the uninstall read.
#include <windows.h>
#include <cstdio>

// Opens path for reading, sharing it for reading only, and holds it in place
// of any file held before. False when it cannot be opened (nothing is held then).
bool holdImage(const char* path);
// Takes over a file handle handed on by the launcher, given as its decimal
// value, once it is shown to be the file at path. False otherwise (nothing is held then).
bool takeHandedImage(const char* handleText, const char* path);
bool imageHeld();
// Whether the held file is the running program's own.
bool heldImageIsRunning();
// Closes the held file.
void releaseImage();
// A stream of its own over the held file: a duplicated handle, which shares
// the file position, so a reader seeks first. Null when nothing is held.
FILE* openHeldImage();
// Whether the file of handle other holds the held file's bytes, and no more.
bool heldImageEquals(HANDLE other);
// Whether two handles name the same file.
bool sameFile(HANDLE first, HANDLE second);
