#!/bin/bash
# The test command: installs dependencies, builds everything and runs every test.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/deps.sh
scripts/build.sh
scripts/make-prefix.sh
source scripts/xvfb.sh
export WINE_TEMPLATE_PREFIX=$top/build/wineprefix-template
status=0
echo "== native tests"
ctest --test-dir build/native --output-on-failure -j2 || status=1
echo "== Windows tests under wine64 (x86_64 build)"
ctest --test-dir build/x86_64 --output-on-failure -j2 || status=1
if [ -x fuzz/run.sh ]; then
    echo "== fuzzing, ${FUZZ_SECONDS:-20} s per harness"
    fuzz/run.sh "${FUZZ_SECONDS:-20}" || status=1
fi
exit $status
