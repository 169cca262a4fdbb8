#!/bin/bash
# Builds the format fuzzers with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each for SECONDS.
# Usage: fuzz/run.sh SECONDS [BUILD_DIR]
# New inputs go to BUILD_DIR/corpus/<harness>; findings to BUILD_DIR/findings.
# The seeds in fuzz/corpus come from BUILD_DIR/bin/fuzz_make_corpus fuzz/corpus.
set -eu
seconds=${1:?usage: fuzz/run.sh SECONDS [BUILD_DIR]}
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(dirname "$here")
build=${2:-$source_dir/build/fuzz}

CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j2 --target fuzz_package_reader fuzz_uninstall_record fuzz_extract fuzz_pe_header

mkdir -p "$build/findings"
status=0
for harness in package_reader uninstall_record extract pe_header; do
    work=$build/corpus/$harness
    mkdir -p "$work"
    echo "== $harness: $seconds s"
    "$build/bin/fuzz_$harness" "$work" "$here/corpus/$harness" \
        -max_total_time="$seconds" -max_len=16384 -rss_limit_mb=1024 -timeout=10 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$harness-" || status=1
done
exit $status
