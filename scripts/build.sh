#!/bin/bash
# Builds the Linux tools and both Windows targets (i686 product, x86_64 test vehicle).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
for preset in native x86_64 i686; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" -j2
done
