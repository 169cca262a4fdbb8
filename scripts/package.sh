#!/bin/bash
# Builds what the Debian package holds and makes it: the native packer, the
# i686 stub, host and the demo's modules, the x86_64 stub (no tests), then
# cpack -G DEB.
#   scripts/package.sh [OUTPUT-FOLDER]    (default build/package)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
out=${1:-$top/build/package}
cmake --preset native >/dev/null
cmake --build --preset native -j2 --target mksetup manpages changelog
cmake --preset i686 >/dev/null
cmake --build --preset i686 -j2 --target stub setuphost fixtures
cmake --preset x86_64 >/dev/null
cmake --build --preset x86_64 -j2 --target stub
(cd build/native && cpack -G DEB -B "$out")
ls "$out"/*.deb
