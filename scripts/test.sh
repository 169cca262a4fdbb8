#!/bin/bash
# The test command: installs dependencies, builds everything and runs every test.
#   scripts/test.sh [PLATFORM...] [CTEST-ARGUMENT...]
#   PLATFORM  native, x86_64 (wine64), wow64 or win32 (the i686 build), fuzz;
#             none named: all five, or all but fuzz when CTest arguments are given
#   CTEST-ARGUMENT  handed to each CTest run: -R Install, -R '^HeldFiles$', -L large
# Set-up is done only where it is missing: the builds the platforms use
# (incremental), the 32-bit emulator and the template prefixes they need.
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
    # A filter may leave a tree nothing to run; the end counts whether any ran.
    if [ -z "$line" ] && [ ${#ctest_args[@]} -gt 0 ] && grep -q '^No tests were found' "$log"; then
        return
    fi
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

step=arguments
platforms=()
while [ $# -gt 0 ]; do
    case $1 in
        native | x86_64 | wow64 | win32 | fuzz) platforms+=("$1"); shift ;;
        -*) break ;;
        *) echo "usage: scripts/test.sh [native|x86_64|wow64|win32|fuzz...] [CTEST-ARGUMENT...]"; exit 2 ;;
    esac
done
ctest_args=("$@")
if [ ${#platforms[@]} -eq 0 ]; then
    platforms=(native x86_64 wow64 win32)
    [ ${#ctest_args[@]} -gt 0 ] || platforms+=(fuzz)
fi
wants() { [[ " ${platforms[*]} " == *" $1 "* ]]; }
# What each platform needs: native tests pack and install with both Windows builds.
presets=()
kinds=()
if wants native; then presets+=(native); fi
if wants native || wants x86_64; then presets+=(x86_64); kinds+=(win64); fi
if wants native || wants wow64 || wants win32; then presets+=(i686); fi
# The native CPack test installs the i686 product in the WoW64 prefix too.
if wants native || wants wow64; then kinds+=(wow64); fi
if wants win32; then kinds+=(win32); fi

step=dependencies; scripts/deps.sh
if [ ${#presets[@]} -gt 0 ]; then
    step=build; scripts/build.sh "${presets[@]}"
fi
if wants native || wants wow64 || wants win32; then
    step="32-bit programs"; scripts/binfmt-i386.sh
fi
for kind in "${kinds[@]}"; do
    step="Wine prefix $kind"; scripts/make-prefix.sh "$kind"
done
if [ ${#presets[@]} -gt 0 ]; then
    step=Xvfb; source scripts/xvfb.sh
    trap finish EXIT  # xvfb.sh set its own; finish stops the Xvfb too
fi
step=

if wants native; then
    run_ctest "native tests" build/native "${ctest_args[@]}"
fi
if wants x86_64; then
    WINE_TEMPLATE_PREFIX=$top/build/wineprefix-template \
        run_ctest "Windows tests under wine64 (x86_64 build)" build/x86_64 "${ctest_args[@]}"
fi
# The setup past 2 GiB runs on the x86_64 build only: under emulation its
# inflate of 2.2 GB would take minutes and shows nothing the 64-bit run does not.
if wants wow64; then
    WINE_TEMPLATE_PREFIX=$top/build/wineprefix-wow64 \
        run_ctest "Windows tests of the i686 build as a 32-bit program on 64-bit Windows (WoW64 prefix)" build/i686 -LE large "${ctest_args[@]}"
fi
if wants win32; then
    WINE_TEMPLATE_PREFIX=$top/build/wineprefix-win32 \
        run_ctest "Windows tests of the i686 build on 32-bit Windows (win32 prefix)" build/i686 -LE large "${ctest_args[@]}"
fi
if [ ${#presets[@]} -gt 0 ] && [ ${#ctest_args[@]} -gt 0 ] && [ $((passed + failed + skipped)) -eq 0 ]; then
    echo "== no test matched: ${ctest_args[*]}"
    failed=1
fi

if wants fuzz; then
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
fi

[ "$failed" -eq 0 ] || status=1
if [ "${CI:-}" = true ] && [ "$skipped" -gt 0 ]; then
    echo "== $skipped tests skipped, which CI does not allow"
    status=1
fi
exit $status
