#!/bin/bash
# The manual pages as built: man renders each without a warning, every option
# and command the tool's --help lists has an entry in its page, every exit
# code it lists is explained, and every manifest key of the page and of the
# demo manifest is there with the limit the packer enforces: a value of that
# length passes, one character more is refused. setuphost's --help comes from
# the x86_64 build under Wine; exit 77 (skipped) when that is not built.
#   man_pages.sh NATIVE-BUILD-TREE
set -eu
build=$1
tests=$(cd "$(dirname "$0")/.." && pwd)
top=$(cd "$tests/.." && pwd)
work=$(mktemp -d /tmp/man-pages.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
x64=$(sed -n "s/^SETUP_STUB_X86_64_BUILD:PATH=//p" "$build/CMakeCache.txt")
[ -f "$x64/bin/setuphost.exe" ] || { echo "skipped: $x64/bin/setuphost.exe is not built"; exit 77; }

# Renders one page into $work/PAGE.txt; a warning of man or groff fails.
render() {
    local page=$build/man/$1.1.gz
    [ -f "$page" ] || fail "$page is not built"
    MANWIDTH=80 man --warnings -l "$page" >"$work/$1.txt" 2>"$work/$1.err" || fail "man -l $page"
    [ ! -s "$work/$1.err" ] || { cat "$work/$1.err"; fail "$1: man or groff warned"; }
    grep -q "^NAME" "$work/$1.txt" && grep -q "^       $1 - " "$work/$1.txt" || fail "$1: no NAME section"
}

# The lines of one section (a header at the margin) of a rendered page.
section() { awk -v name="$2" '/^[A-Z]/ { inside = ($0 == name) } inside' "$work/$1.txt"; }

# Every option and command in HELP has an entry of its own in the page's
# OPTIONS or COMMANDS, every exit code its entry in EXIT STATUS.
check_help() {
    local page=$1 help=$2 option code
    for option in $(grep -oE -- '(^|[][ |])--?[a-z][a-z-]*' "$help" | grep -oE -- '--?[a-z][a-z-]*' | sort -u); do
        section "$page" OPTIONS | grep -qE -- "^       (-[a-z-]+, )*$option( |,|\$)" ||
            fail "$page: $option, listed by --help, has no entry in OPTIONS"
        echo "$page: $option"
    done
    for command in $(sed -nE "s/^(usage:)? *$page ([a-z]+) .*/\2/p" "$help" | sort -u); do
        section "$page" COMMANDS | grep -qE "^       $command( |\$)" || fail "$page: no entry for the command $command"
        echo "$page: command $command"
    done
    for code in $(sed -n '/^exit codes:/,$p' "$help" | grep -oE '(^ *|[:;] )[0-9]+ ' | grep -oE '[0-9]+'); do
        section "$page" "EXIT STATUS" | grep -qE "^       $code\$" || fail "$page: exit code $code is not explained"
        echo "$page: exit code $code"
    done
}

render mksetup
render setuphost

"$build/bin/mksetup" --help >"$work/mksetup.help" || fail "mksetup --help"
WINEDEBUG=-all "$tests/wine-run.sh" "$x64/bin/setuphost.exe" --help >"$work/setuphost.help" 2>"$work/wine.err" ||
    { cat "$work/wine.err"; fail "setuphost --help"; }
tr -d '\r' <"$work/setuphost.help" >"$work/setuphost.help.lf"
check_help mksetup "$work/mksetup.help"
check_help setuphost "$work/setuphost.help.lf"

# The manifest keys with their limits as the page gives them:
# "KEY (at most N characters...)" or, for RequiredSpace, "(auto or at most N bytes)".
section mksetup MANIFEST | sed -nE 's/^       ([A-Za-z]+|SOURCE=NAME) \((auto or )?[a-z ]*at most ([0-9]+) .*/\1 \3/p' | sort -u >"$work/limits"
[ -s "$work/limits" ] || fail "no manifest keys with limits in the page"
# Every [Product] key the packer lists is there with the limit it gives, and
# every key the demo manifest uses is among them.
"$build/bin/mksetup" keys >"$work/keys" || fail "mksetup keys"
[ -s "$work/keys" ] || fail "mksetup keys lists no key"
while read -r key limit kind required; do
    grep -q "^$key $limit\$" "$work/limits" || fail "manifest key $key has no entry with its limit $limit"
done <"$work/keys"
# The [Branding] keys as the page gives them, "KEY (a BMP file ...)": each
# one the packer takes (a missing file is refused as such, not as a key it
# does not know).
section mksetup MANIFEST | sed -nE 's/^       ([A-Za-z]+) \((an? [.A-Za-z]+ file)[ ,;)].*/\1/p' | sort -u >"$work/branding"
[ -s "$work/branding" ] || fail "no [Branding] keys in the page"
for key in $(cat "$work/branding"); do
    printf '[Branding]\n%s=missing.file\n' "$key" >"$work/branding.ini"
    "$build/bin/mksetup" build "$work/branding.ini" --stub "$work/no-stub.exe" -o "$work/probe.exe" >"$work/probe.out" 2>&1 &&
        fail "[Branding] $key: a missing file is taken"
    grep -qF "[Branding] $key: " "$work/probe.out" || { cat "$work/probe.out"; fail "[Branding] $key is not the packer's"; }
    echo "mksetup: [Branding] $key"
done
for key in $(grep -oE '^[A-Za-z]+=' "$top/examples/demo/demo.ini" | tr -d = | sort -u); do
    grep -q "^$key " "$work/limits" || grep -qx "$key" "$work/branding" ||
        fail "manifest key $key has no entry with its limit"
done
required_keys=$(awk '$4 == "required" { print $1 }' "$work/keys")
packed_keys=" $(awk '$3 == "packed-file" { print $1 }' "$work/keys" | tr '\n' ' ')"

# One manifest with every required key, the one under test set to VALUE, built
# behind a stub that is not there: the manifest's verdict comes first. A file
# name the manifest gives (MainExe's A among them) is packed, as build wants.
mkdir -p "$work/product"
printf 'x\n' >"$work/product/a.txt"
probe() {
    local key=$1 value=$2 section=Product line packed=
    case $key in
    Name) section=ProgramGroup; line="Name=$value
Shortcut=A|A" ;;
    Shortcut) section=StartMenu; line="Shortcut=$value"; packed=${value#*|} ;;
    SOURCE=NAME) section=Files; line="product\\a.txt=$value" ;;
    *) line="$key=$value"; [[ $packed_keys == *" $key "* ]] && packed=$value ;;
    esac
    {
        echo "[Product]"
        for required in $required_keys; do
            [ "$section" = Product ] && [ "$key" = "$required" ] || echo "$required=A"
        done
        [ "$section" = Product ] && echo "$line"
        echo "[Files]"
        echo 'product\a.txt=A'
        [ "$section" = Files ] && echo "$line"
        [ -z "$packed" ] || echo "product\\a.txt=$packed"
        [ "$section" = Product ] || [ "$section" = Files ] || printf '[%s]\n%s\n' "$section" "$line"
    } >"$work/probe.ini"
    "$build/bin/mksetup" build "$work/probe.ini" --stub "$work/no-stub.exe" -o "$work/probe.exe" >"$work/probe.out" 2>&1 || true
}
while read -r key limit; do
    long=$((limit + 1))
    if [ "$key" = RequiredSpace ]; then
        short=$limit
    else
        short=$(head -c "$limit" /dev/zero | tr '\0' a)
        long=${short}a
    fi
    # A shortcut's name and target each get the limit.
    [ "$key" = Shortcut ] && { probe "$key" "$short|b"; } || probe "$key" "$short"
    grep -q "cannot open stub" "$work/probe.out" || { cat "$work/probe.out"; fail "$key: $limit is refused"; }
    [ "$key" = Shortcut ] && { probe "$key" "a|$short"; grep -q "cannot open stub" "$work/probe.out" ||
        { cat "$work/probe.out"; fail "shortcut target of $limit is refused"; }; }
    [ "$key" = Shortcut ] && probe "$key" "$long|b" || probe "$key" "$long"
    grep -q "cannot open stub" "$work/probe.out" && fail "$key: more than $limit is taken"
    grep -qE "(at most|to) $limit\b" "$work/probe.out" || { cat "$work/probe.out"; fail "$key: refused, but not at $limit"; }
    [ "$key" = Shortcut ] && { probe "$key" "a|${long}"; grep -qE "at most $limit\b" "$work/probe.out" ||
        { cat "$work/probe.out"; fail "a shortcut target of more than $limit is taken"; }; }
    echo "mksetup: $key at most $limit"
done <"$work/limits"
echo "ok"
