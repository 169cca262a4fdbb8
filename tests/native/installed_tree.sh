# Sourced by the tests of the installed layout: a temporary folder $work
# (removed at exit), the native build tree's Windows build trees $i686 and
# $x64, and install_tree, which installs the layout into a prefix.
# Exits 77 (skipped) when the Windows programs are not built.
#   . installed_tree.sh NATIVE-BUILD-TREE NAME; install_tree PREFIX
set -eu
build=$1
work=$(mktemp -d "/tmp/$2.XXXXXX")
trap 'rm -rf "$work"' EXIT
cache() { sed -n "s/^$1:PATH=//p" "$build/CMakeCache.txt"; }
fail() { echo "FAIL: $*"; exit 1; }
i686=$(cache SETUP_STUB_I686_BUILD)
x64=$(cache SETUP_STUB_X86_64_BUILD)
for program in "$i686/bin/stub.exe" "$x64/bin/stub.exe" "$i686/bin/setuphost.exe" "$i686/bin/vxplayer.exe"; do
    [ -f "$program" ] || { echo "skipped: $program is not built"; exit 77; }
done

install_tree() {
    cmake --install "$build" --prefix "$1" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
}
