#pragma once
// One setup of a product at a time: a named mutex, held until the process ends.
#include <cstddef>

// The mutex's name for productName: in the global namespace, so that a setup
// in another session counts too. False when it does not fit.
bool setupLockName(const char* productName, char* name, size_t size);
// Takes the product's lock; false (and the refusal told) when another setup
// of the product holds it.
bool takeSetupLock();
