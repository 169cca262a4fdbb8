#!/bin/bash
# The test command: installs dependencies, builds everything and runs every test.
#   FUZZ_SECONDS  how long each fuzz harness runs (default 20)
set -eu -o pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
scripts/deps.sh
scripts/build.sh
scripts/binfmt-i386.sh
for kind in win64 wow64 win32; do
    scripts/make-prefix.sh "$kind"
done
source scripts/xvfb.sh
logs=$(mktemp -d)
status=0
echo "== native tests"
ctest --test-dir build/native --output-on-failure -j2 2>&1 | tee "$logs/native" || status=1
echo "== Windows tests under wine64 (x86_64 build)"
WINE_TEMPLATE_PREFIX=$top/build/wineprefix-template \
    ctest --test-dir build/x86_64 --output-on-failure -j2 2>&1 | tee "$logs/windows" || status=1
echo "== Windows tests of the i686 build as a 32-bit program on 64-bit Windows (WoW64 prefix)"
WINE_TEMPLATE_PREFIX=$top/build/wineprefix-wow64 \
    ctest --test-dir build/i686 --output-on-failure -j2 2>&1 | tee "$logs/wow64" || status=1
echo "== Windows tests of the i686 build on 32-bit Windows (win32 prefix)"
WINE_TEMPLATE_PREFIX=$top/build/wineprefix-win32 \
    ctest --test-dir build/i686 --output-on-failure -j2 2>&1 | tee "$logs/win32" || status=1
echo "== fuzzing, ${FUZZ_SECONDS:-20} s per harness"
fuzz/run.sh "${FUZZ_SECONDS:-20}" >"$logs/fuzz" 2>&1 || { status=1; tail -50 "$logs/fuzz"; }
grep -E '^(==|stat::number_of_executed_units|#[0-9]+ *DONE)' "$logs/fuzz" || true

# One closing line over every test run.
passed=0
failed=0
for log in "$logs/native" "$logs/windows" "$logs/wow64" "$logs/win32"; do
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
    if [ -z "$line" ]; then status=1; continue; fi
    passed=$((passed + total - bad))
    failed=$((failed + bad))
done
rm -rf "$logs"
[ "$failed" -eq 0 ] || status=1
echo "tests: $passed passed, $failed failed"
exit $status
