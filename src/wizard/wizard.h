#pragma once
#include <windows.h>

// Runs the modal wizard frame (template 214); returns when it ends.
void runWizard();
