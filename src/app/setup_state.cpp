#include "app/setup_state.h"

// Aligned to 4 bytes and placed in .data, which the linker puts right after the
// code, so the slot is the first aligned 78 56 34 12 of the file. A symbol
// of its own even in the whole-program link, so that the link map names it.
__attribute__((aligned(4), section(".data"), externally_visible))
volatile PatchSlot patchSlot = {SetupMarker, 0, {0, 0}, {}};

SetupState setup;
