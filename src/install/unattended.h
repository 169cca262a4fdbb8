/*
 * Runs an install without the wizard, on the calling thread.
 */
#pragma once
#include <cstdint>

bool installUnattended(int32_t fileAreaOffset);
