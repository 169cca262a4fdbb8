#pragma once
#include "format/setup_data.h"

bool systemFolder(char* out);
// Runs setup.registrations in order, every one of them; true when all
// succeeded (so also for an empty list).
bool registerComponents();

// One registration each; false when it failed part-way or not at all.
bool runRegistration(const Registration& entry);
bool registerSampleGrabber(const Registration& entry);
// A ServerKind or EntryPointKind component.
bool registerModule(const Registration& entry);
bool registerFileType(const Registration& entry);

