#!/bin/bash
# The manual pages' examples as a reader pastes them: the literal blocks of
# each page's EXAMPLES section, taken from the scdoc source with its escapes
# undone, run in order in one bash session in a scratch folder that is also
# HOME and TMPDIR, with the installed tree's bin first on PATH. A block that
# starts with "[" is the page's manifest: it is written to product.ini, beside
# a copy of the installed demo product. mksetup's examples build and sign the
# setup; setuphost's install it under Wine, into a prefix of their own.
# Nothing may land in HOME. Exit 77 (skipped) when the Windows builds are not
# there or 32-bit programs cannot start.
#   man_examples.sh NATIVE-BUILD-TREE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/installed_tree.sh" "$1" man-examples
[ -e /proc/sys/fs/binfmt_misc/qemu-i386 ] && [ -x /usr/lib/wine/wine ] ||
    { echo "skipped: 32-bit programs do not start (scripts/binfmt-i386.sh)"; exit 77; }
stop_prefixes() {
    for prefix in "$work"/scratch/tmp.*/ "$work"/scratch/.wine/; do
        [ -d "$prefix" ] || continue
        WINEPREFIX=$prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
        WINEPREFIX=$prefix /usr/lib/wine/wineserver -w 2>/dev/null || true
    done
}
# A Wine process of the example's prefix may still be writing into it for a
# moment after its server has gone: one more try then.
trap 'stop_prefixes; rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work"; }' EXIT

install_tree "$work/prefix"
scratch=$work/scratch
mkdir -p "$scratch"
cp -r "$work/prefix/share/doc/setupstub/examples/demo/product" "$scratch/product"

# Each block of EXAMPLES as "``` N" and its lines; scdoc's "\x" is "x".
blocks() {
    awk '/^# / { inside = ($0 == "# EXAMPLES") } inside && /^```/ { if (open) open = 0; else { open = 1; print "``` " ++n } ; next }
         inside && open' "$1" | sed 's/\\\(.\)/\1/g'
}
script=$work/examples.sh
: >"$script"
for page in mksetup setuphost; do
    blocks "$here/../../docs/man/$page.1.scd" >"$work/$page.blocks"
    grep -q '^``` 1$' "$work/$page.blocks" || fail "$page: no example in EXAMPLES"
    awk -v manifest="$scratch/product.ini" -v page="$page" '
        /^``` / { kind = ""; next }
        kind == "" { kind = /^\[/ ? "manifest" : "commands"; if (kind == "commands") print "echo \"== " page "\"" }
        kind == "manifest" { print > manifest; next }
        { print }' "$work/$page.blocks" >>"$script"
done
[ -s "$scratch/product.ini" ] || fail "mksetup: no manifest among the examples"
echo "--- the examples"
cat "$script"
echo "---"

# A reader's shell: no Wine settings of a test harness, no display.
(
    cd "$scratch"
    unset WINEPREFIX WINEDEBUG WINEDLLOVERRIDES WINE DISPLAY
    export HOME=$work/home TMPDIR=$scratch PATH=$work/prefix/bin:$PATH
    mkdir -p "$HOME"
    bash -e "$script"
) >"$work/examples.log" 2>&1 || { cat "$work/examples.log"; fail "the examples do not run as they stand"; }
grep -v '^{"peHeader\|^ ' "$work/examples.log" | head -40

[ -z "$(ls -A "$work/home")" ] || fail "the examples wrote into HOME: $(ls -A "$work/home")"
last=$(tail -n 1 "$scratch/messages.json" | tr -d '\r')
[ "$last" = '{"code":0,"hex":"0x00000","failure":false,"text":"Completed"}' ] || fail "messages.json ends with $last"
tr -d '\r' <"$work/examples.log" | grep -qE '^[0-9]+ 0x00000 Completed$' || fail "the quiet install printed no stamped Completed"
installed=$(find "$scratch" -path '*/drive_c/Apps/Vorlix Classroom/vxclass.exe' | wc -l)
[ "$installed" = 1 ] || fail "vxclass.exe is not in C:\\Apps\\Vorlix Classroom"
echo "ok"
