#!/bin/bash
# The test command: installs dependencies, builds everything and runs every test.
#   FUZZ_SECONDS  how long each fuzz harness runs (default 20)
#   CI=true       a skipped test fails the run: CI has root and a display, so nothing may skip
# Ends with one line on every path: tests: N passed, N failed, N skipped.
set -eu -o pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
logs=$(mktemp -d)
status=0
passed=0
failed=0
skipped=0
step=

# A step that stops the script early counts as one failure.
finish() {
    local code=$?
    if [ -n "$step" ]; then
        echo "== $step failed"
        failed=$((failed + 1))
        code=1
    fi
    rm -rf "$logs"
    [ -z "${xvfb_pid:-}" ] || kill "$xvfb_pid" 2>/dev/null || true
    echo "tests: $passed passed, $failed failed, $skipped skipped"
    exit $code
}
trap finish EXIT

# Runs one CTest tree (further arguments go to ctest) and adds its results to the counts.
run_ctest() {
    local name=$1 tree=$2 log line total bad skips
    shift 2
    log=$logs/$(tr -c 'a-zA-Z0-9\n' _ <<<"$name")
    echo "== $name"
    ctest --test-dir "$tree" --output-on-failure -j2 "$@" 2>&1 | tee "$log" || status=1
    line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1 || true)
    if [ -z "$line" ]; then
        status=1
        failed=$((failed + 1))
        return
    fi
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<<"$line")
    bad=$(sed -E 's/.* ([0-9]+) tests failed.*/\1/' <<<"$line")
    skips=$(grep -cE '\(Skipped\)$' "$log" || true)
    passed=$((passed + total - bad - skips))
    failed=$((failed + bad))
    skipped=$((skipped + skips))
}

step=dependencies; scripts/deps.sh
step=build; scripts/build.sh
step="32-bit programs"; scripts/binfmt-i386.sh
for kind in win64 wow64 win32; do
    step="Wine prefix $kind"; scripts/make-prefix.sh "$kind"
done
step=Xvfb; source scripts/xvfb.sh
trap finish EXIT  # xvfb.sh set its own; finish stops the Xvfb too
step=

run_ctest "native tests" build/native
WINE_TEMPLATE_PREFIX=$top/build/wineprefix-template \
    run_ctest "Windows tests under wine64 (x86_64 build)" build/x86_64
# The setup past 2 GiB runs on the x86_64 build only: under emulation its
# inflate of 2.2 GB would take minutes and shows nothing the 64-bit run does not.
WINE_TEMPLATE_PREFIX=$top/build/wineprefix-wow64 \
    run_ctest "Windows tests of the i686 build as a 32-bit program on 64-bit Windows (WoW64 prefix)" build/i686 -LE large
WINE_TEMPLATE_PREFIX=$top/build/wineprefix-win32 \
    run_ctest "Windows tests of the i686 build on 32-bit Windows (win32 prefix)" build/i686 -LE large

echo "== fuzzing, ${FUZZ_SECONDS:-20} s per harness"
fuzz_status=0
fuzz/run.sh "${FUZZ_SECONDS:-20}" >"$logs/fuzz" 2>&1 || { fuzz_status=1; status=1; tail -50 "$logs/fuzz"; }
grep -E '^(==|stat::number_of_executed_units|#[0-9]+ *DONE)' "$logs/fuzz" || true
fuzz_passed=$(grep -cE '^== [a-z_]+: passed$' "$logs/fuzz" || true)
fuzz_failed=$(grep -cE '^== [a-z_]+: failed$' "$logs/fuzz" || true)
# A fuzz build that broke before any harness ran counts as one failure.
if [ "$fuzz_status" -ne 0 ] && [ "$fuzz_failed" -eq 0 ]; then
    fuzz_failed=1
fi
passed=$((passed + fuzz_passed))
failed=$((failed + fuzz_failed))

[ "$failed" -eq 0 ] || status=1
if [ "${CI:-}" = true ] && [ "$skipped" -gt 0 ]; then
    echo "== $skipped tests skipped, which CI does not allow"
    status=1
fi
exit $status
