#!/bin/bash
# Builds the format fuzzers with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS.
# Usage: fuzz/run.sh [--campaign] [--runs N] [--jobs N] SECONDS [BUILD_DIR [HARNESS...]]
# New inputs go to BUILD_DIR/corpus/<harness>, which later runs start from
# again; findings to BUILD_DIR/findings.
# --campaign: a long run; at its end the inputs it grew are minimised into
# fuzz/corpus/<harness> (only those that add coverage to the seeds kept
# there) and its figures go to BUILD_DIR/campaign-<harness>.log.
# --runs N: stop a harness after N executions if that comes before SECONDS.
# --jobs N: run N processes of each harness side by side on one corpus (each
# with its own --runs); their logs are BUILD_DIR/jobs-<harness>/fuzz-<i>.log.
# The seeds in fuzz/corpus come from BUILD_DIR/bin/fuzz_make_corpus fuzz/corpus.
set -euo pipefail
campaign=0
runs=-1
jobs=1
while [ $# -gt 0 ]; do
    case $1 in
        --campaign) campaign=1; shift ;;
        --runs) runs=${2:?--runs needs a count}; shift 2 ;;
        --jobs) jobs=${2:?--jobs needs a count}; shift 2 ;;
        *) break ;;
    esac
done
seconds=${1:?usage: fuzz/run.sh [--campaign] [--runs N] [--jobs N] SECONDS [BUILD_DIR [HARNESS...]]}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=${2:-$source_dir/build/fuzz}
mkdir -p "$build" && build=$(cd "$build" && pwd)
shift $(( $# < 2 ? $# : 2 ))
harnesses=${*:-package_reader uninstall_record extract pe_header pe_resources solid_area}

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target fuzz_package_reader fuzz_uninstall_record fuzz_extract fuzz_pe_header fuzz_pe_resources fuzz_solid_area

mkdir -p "$build/findings"
options=(-max_len=16384 -rss_limit_mb=1024 -timeout=10)
status=0
for harness in $harnesses; do
    work=$build/corpus/$harness
    mkdir -p "$work"
    echo "== $harness: $seconds s"
    log=/dev/null
    [ $campaign = 1 ] && log=$build/campaign-$harness.log
    parallel=()
    run_in=$build
    if [ "$jobs" -gt 1 ]; then
        # libFuzzer writes each job's log as fuzz-<i>.log in the current folder.
        run_in=$build/jobs-$harness
        rm -rf "$run_in" && mkdir -p "$run_in"
        parallel=(-jobs="$jobs" -workers="$jobs")
    fi
    (cd "$run_in"
     "$build/bin/fuzz_$harness" "$work" "$here/corpus/$harness" "${options[@]}" "${parallel[@]}" \
        -max_total_time="$seconds" -runs="$runs" -print_final_stats=1 \
        -artifact_prefix="$build/findings/$harness-") 2>&1 | tee "$log" \
        && result=passed || { result=failed; status=1; }
    if [ ${#parallel[@]} -gt 0 ] && [ $campaign = 1 ]; then
        tail -n 12 "$run_in"/fuzz-*.log >>"$log"
    fi
    echo "== $harness: $result"
    if [ $campaign = 1 ]; then
        # Merge into the kept seeds: an input enters only when it adds
        # coverage that the seeds and the inputs merged before it lack.
        "$build/bin/fuzz_$harness" -merge=1 "${options[@]}" "$here/corpus/$harness" "$work" 2>&1 \
            | grep -E '^MERGE-OUTER: [0-9]+ new files' | tee -a "$log" || status=1
    fi
done
exit $status
