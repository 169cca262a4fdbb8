#!/bin/bash
# Install speed and memory of the unattended install under Wine: a payload of
# many small files in nested folders and one of a few large files, each at
# two sizes, packed with mksetup and installed through setuphost in a fresh
# prefix. Prints files/s, MB/s and the installer's peak resident memory
# (bench/peak.c), which must not grow with the payload.
#   bench/run.sh [SCALE]   SCALE multiplies the payloads (default 1)
#   NATIVE_BUILD, WINDOWS_BUILD, WINE_TEMPLATE_PREFIX as for scripts/demo.sh
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
native=${NATIVE_BUILD:-$top/build/native}
windows=${WINDOWS_BUILD:-$top/build/x86_64}
template=${WINE_TEMPLATE_PREFIX:-$top/build/wineprefix-template}
scale=${1:-1}
work=$(mktemp -d /tmp/setup-bench.XXXXXX)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# No display, as in bench/compare: nothing here shows a window.
unset DISPLAY
# The server saves its registry as it goes down: wait for it before deleting.
trap 'export WINEPREFIX=$work/prefix; /usr/lib/wine/wineserver -k 2>/dev/null; /usr/lib/wine/wineserver -w 2>/dev/null
      rm -rf "$work"' EXIT

# Many small files: text of 200 bytes to 8 KiB in folders three levels deep.
make_small() { # folder count
    local folder=$1 count=$2 i
    for ((i = 0; i < count; i++)); do
        local dir="$folder/d$((i % 10))/e$((i / 10 % 10))/f$((i / 100 % 10))"
        mkdir -p "$dir"
        head -c $((150 + (i * 7919) % 6000)) /dev/urandom | base64 >"$dir/file$i.txt"
    done
}

# A few large files of base64 text (compresses to about three quarters).
make_large() { # folder count megabytes
    local folder=$1 count=$2 size=$3 i
    mkdir -p "$folder"
    for ((i = 0; i < count; i++)); do
        head -c $((size * 3 / 4))M /dev/urandom | base64 -w 76 >"$folder/large$i.bin"
    done
}

manifest() { # folder
    cat <<MANIFEST
[Product]
ProductName=Bench Product
ProductVersion=1.0
FolderName=Bench Product
DisplayName=Bench Product
; No program of its own: the uninstaller the install writes stands in.
MainExe=Uninstall.exe
ProductId={00000000-0000-0000-0000-00000000BE7C}
RequiredSpace=auto

[Files]
$1=payload
MANIFEST
}

# Runs one install; sets seconds (from "Output folder" to the last "Copy
# file" message, as setuphost --times stamps them, so that Wine's start-up
# does not count) and peak (kB, the largest resident size of the setup's own
# process, as the kernel reports it when the process is reaped).
install() { # setup.exe
    local setup=$1 name
    name=$(basename "$setup")
    rm -rf "$work/prefix"
    cp -a "$template" "$work/prefix"
    export WINEPREFIX=$work/prefix
    # The peak tool prints its figure after the host's messages.
    peak=$(SKIP=setuphost "$work/peak" "$name" /usr/lib/wine/wine64 "$windows/bin/setuphost.exe" --times \
        --timeout 1800 "Z:${setup//\//\\}" 'C:\BenchTarget' | tee "$work/messages.txt" | tail -1)
    if ! grep -q ' 0x00000 Completed' "$work/messages.txt"; then
        echo "install failed:"; tail -3 "$work/messages.txt"; exit 1
    fi
    local first last
    first=$(awk '$2 == "0x50001" {print $1; exit}' "$work/messages.txt")
    last=$(awk '$2 == "0x50003" {t = $1} END {print t}' "$work/messages.txt")
    seconds=$(echo "($last - $first) / 1000" | bc -l)
    (($(echo "$seconds < 0.001" | bc))) && seconds=0.001
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    /usr/lib/wine/wineserver -w 2>/dev/null || true
}

run_case() { # label folder
    local label=$1 folder=$2 files bytes
    manifest "$folder" >"$work/bench.ini"
    "$native/bin/mksetup" build "$work/bench.ini" --stub "$windows/bin/stub.exe" -o "$work/bench-setup.exe" \
        --level 6 2>&1 | grep -v MainExe >/dev/null || true
    files=$(find "$folder" -type f | wc -l)
    bytes=$(du -sb "$folder" | cut -f1)
    install "$work/bench-setup.exe"
    printf '%-16s %6d files %8.1f MB  %7.2f s  %7.0f files/s  %6.1f MB/s  peak %6d kB\n' \
        "$label" "$files" "$(echo "$bytes / 1048576" | bc -l)" "$seconds" \
        "$(echo "$files / $seconds" | bc -l)" "$(echo "$bytes / 1048576 / $seconds" | bc -l)" "$peak"
}

cc -O2 -o "$work/peak" "$top/bench/peak.c"
echo "bench: payloads in $work (scale $scale)"

make_small "$work/small" $((2000 * scale))
run_case "small files" "$work/small"
make_small "$work/small2" $((4000 * scale))
run_case "small files x2" "$work/small2"
rm -rf "$work/small" "$work/small2"
make_large "$work/large" 4 $((16 * scale))
run_case "large files" "$work/large"
rm -rf "$work/large"
make_large "$work/large2" 4 $((64 * scale))
run_case "large files x4" "$work/large2"
