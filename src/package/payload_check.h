#pragma once
// The check that the payload read is the one this image was made with: the
// held file's bytes behind the stub against the seal in the loaded image's
// own slot. A file swapped or damaged after the image was made fails it.
#include <windows.h>

// Whether the held image's payload matches the seal; true for an image
// without one.
bool heldPayloadIntact();
// The wizard checks while its first pages are shown: on a thread of its own.
void startPayloadCheck();
// Whether that check has ended, waiting up to the time given.
bool payloadCheckEnded(DWORD waitMilliseconds);
// Its outcome, once it has ended; where no thread could start, checks here.
bool payloadCheckPassed();
