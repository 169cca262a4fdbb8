# What bench/compare and bench/seal share, sourced by both: the settings, the
# tools, Wine's prefixes, the payloads, our setup built and installed
# unattended, and medians. The caller sets work, its folder, first.
#   ROUNDS (default 3), SCALE (MB per large file, default 100), LEVEL (default 9)
#   NATIVE_BUILD, WINDOWS_BUILD, WINE_TEMPLATE_PREFIX as for scripts/demo.sh
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
native=${NATIVE_BUILD:-$top/build/native}
windows=${WINDOWS_BUILD:-$top/build/x86_64}
template=${WINE_TEMPLATE_PREFIX:-$top/build/wineprefix-template}
rounds=${ROUNDS:-3}
scale=${SCALE:-100}
level=${LEVEL:-9}
results=$top/bench/results
wine=/usr/lib/wine/wine64
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# No display: nothing measured here shows a window, and Wine's display driver
# would add its own libraries to every process that makes one.
unset DISPLAY

# Debian's packages for what is missing, given as pairs: package, then the
# command it brings or (starting with /) a file of it.
install_missing() { # package command-or-file ...
    local missing=() sudo=
    while [ $# -ge 2 ]; do
        if [[ $2 == /* ]]; then [ -e "$2" ] || missing+=("$1")
        else command -v "$2" >/dev/null || missing+=("$1"); fi
        shift 2
    done
    [ ${#missing[@]} -gt 0 ] || return 0
    [ "$(id -u)" = 0 ] || sudo=sudo
    $sudo apt-get update
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y "${missing[@]}"
}

# The benchmarks run the x86_64 build only: the i686 one runs emulated here.
build_if_missing() {
    if [ ! -x "$native/bin/mksetup" ] || [ ! -f "$windows/bin/stub.exe" ] || [ ! -f "$windows/bin/setuphost.exe" ]; then
        "$top/scripts/build.sh" native x86_64
    fi
    [ -d "$template" ] || "$top/scripts/make-prefix.sh"
}

# The server saves its registry as it goes down: wait for it before deleting.
stop_prefix() {
    WINEPREFIX=$1 /usr/lib/wine/wineserver -k 2>/dev/null || true
    WINEPREFIX=$1 /usr/lib/wine/wineserver -w 2>/dev/null || true
    rm -rf "$1"
}
stop_prefixes() { for p in "$work"/prefix-*; do [ -d "$p" ] && stop_prefix "$p"; done; true; }

fresh_prefix() { # name -> prints the path of a fresh copy of the template
    local prefix=$work/prefix-$1
    [ -d "$prefix" ] && stop_prefix "$prefix"
    cp -a "$template" "$prefix"
    echo "$prefix"
}

now() { date +%s.%N; }
elapsed() { printf '%.3f\n' "$(echo "$(now) - $1" | bc -l)"; }
# A path under $work as Wine's Z: drive names it.
windows_path() { echo "Z:${work//\//\\}\\$1"; }

# Payloads: generated once per seed and scale, kept in $work.
payload() { # S|SX|L -> folder
    local folder=$work/payload-$1
    [ "$1" = L ] && folder=$folder-$scale
    if [ ! -f "$folder.done" ]; then
        rm -rf "$folder"
        case $1 in
        S) python3 "$top/bench/gen.py" small "$folder" 2000 ;;
        SX) python3 "$top/bench/gen.py" small "$folder" 20000 ;;
        L) python3 "$top/bench/gen.py" large "$folder" 3 "$scale" ;;
        esac
        touch "$folder.done"
    fi
    echo "$folder"
}

# Files only: a folder's own size depends on the order its entries came in.
file_count() { find "$1" -type f | wc -l; }
byte_count() { find "$1" -type f -printf '%s\n' | awk '{s += $1} END {print s + 0}'; }

# The file area's layout of our setups: zlib by default, beside NSIS's own
# default, zlib; COMPRESSION=lzma measures the solid layout (bench/solid
# compares that one with NSIS's /SOLID lzma).
write_manifest() { # S|L folder
    cat >"$work/$1.ini" <<MANIFEST
[Product]
ProductName=Bench Product
ProductVersion=1.0
Compression=${COMPRESSION:-zlib}
FolderName=Bench Product
DisplayName=Bench Product
; No program of its own: the uninstaller the install writes stands in.
MainExe=Uninstall.exe
ProductId={00000000-0000-0000-0000-00000000BE7C}
RequiredSpace=auto

[Files]
$2=payload
MANIFEST
}

build_ours() { # S|L [level [output suffix]] -> seconds
    local start; start=$(now)
    "$native/bin/mksetup" build "$work/$1.ini" --stub "$windows/bin/stub.exe" -o "$work/$1-ours${3:-}.exe" \
        --level "${2:-$level}" >/dev/null 2>&1
    elapsed "$start"
}

check_target() { # prefix files bytes
    local target=$1/drive_c/BenchTarget/payload files bytes
    files=$(file_count "$target")
    bytes=$(byte_count "$target")
    if [ "$files" != "$2" ] || [ "$bytes" != "$3" ]; then
        echo "install incomplete: $files files, $bytes bytes (want $2, $3)" >&2
        exit 1
    fi
}

# Our unattended install of $work/CASE-ours[SUFFIX].exe; prints "total own
# extraction [more]": own, the setup's time from its creation to its exit as
# setuphost saw it; extraction from the "Output folder" message to the first
# message after the last "Copy file"; more, what the function named by
# after_ours_install (if set) prints, called with the case and the prefix.
# The install's messages, stamped, stay in $work/messages.txt.
install_ours() { # S|L files bytes [suffix]
    local prefix start total status attempt
    for attempt in 1 2; do
        prefix=$(fresh_prefix ours)
        start=$(now)
        status=0
        WINEPREFIX=$prefix $wine "$windows/bin/setuphost.exe" --times --timeout 3600 "$(windows_path "$1-ours${4:-}.exe")" \
            'C:\BenchTarget' >"$work/messages.txt" 2>"$work/host-errors.txt" || status=$?
        total=$(elapsed "$start")
        # Exit 5: Wine could not start the setup at all (it happens rarely in a
        # fresh prefix); one more try in a new copy. Any other end counts.
        [ $status = 5 ] && [ $attempt = 1 ] && { echo "  (setup did not start; once more)" >&2; continue; }
        break
    done
    grep -q ' 0x00000 Completed' "$work/messages.txt" || { echo "our install failed" >&2; tail -3 "$work/messages.txt" >&2; exit 1; }
    check_target "$prefix" "$2" "$3"
    local more=
    [ -n "${after_ours_install:-}" ] && more=$($after_ours_install "$1" "$prefix")
    stop_prefix "$prefix"
    local own
    own=$(sed -n 's/^setuphost: the setup ended at \([0-9]*\) ms.*/\1/p' "$work/host-errors.txt")
    [ -n "$own" ] || { echo "setuphost did not tell the setup's end" >&2; exit 1; }
    echo "$total $(printf '%.3f' "$(echo "$own / 1000" | bc -l)") $(awk '$2 == "0x50001" && !s {s = $1} $2 == "0x50003" {c = 1; next} c {e = $1; c = 0}
        END {print (e - s) / 1000}' "$work/messages.txt") $more"
}

median() { tr ' ' '\n' | grep . | sort -g | awk '{v[NR] = $1} END {print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2}'; }
spread() { # [between (default "-") [decimals (default 2)]]
    tr ' ' '\n' | grep . | sort -g | awk -v between="${1:--}" -v format="%.${2:-2}f" \
        'NR == 1 {lo = $1} {hi = $1} END {printf format between format, lo, hi}'
}

declare -A m # measurement lists by "name case"
add() { m[$1]="${m[$1]:-} $2"; }
med() { echo "${m[$1]}" | median; }
spr() { echo "${m[$1]}" | spread "${2:--}" "${3:-2}"; }
