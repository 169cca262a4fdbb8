#!/bin/bash
# Builds the Linux tools and both Windows targets (i686 product, x86_64 test vehicle).
#   scripts/build.sh [PRESET...]   only these presets (native, x86_64, i686)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
[ $# -gt 0 ] || set -- native x86_64 i686
for preset in "$@"; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j2
done
