#pragma once
// Defines nextChar of format/paths.h for the Windows build.
#include "format/paths.h"
