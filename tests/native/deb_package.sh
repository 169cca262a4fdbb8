#!/bin/bash
# The Debian package of this build tree (cpack -G DEB), unpacked with dpkg -x
# into a temporary root: the installed layout, and a setup built by the
# installed packer with the stub it finds beside itself. The same layout from
# cmake --install. Exit 77 (skipped) when the Windows builds are not there.
#   deb_package.sh NATIVE-BUILD-TREE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/installed_tree.sh" "$1" deb-package

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/out/*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Package Version Architecture Depends
dpkg -x "$deb" "$work/root"

examples=$(cd "$here/../../examples" && find demo -type f ! -name .gitattributes -printf 'usr/share/doc/setupstub/examples/%p\n')
modules=$(printf 'usr/share/doc/setupstub/examples/demo/product/modules/%s\n' qedit.dll vxproxy.ocx vximage.dll \
    vxgrabber.ax vxprinst.dll vxplayer.exe vxboard.exe vxpolledit.exe)
expected=$(LC_ALL=C sort <<EOF
usr/bin/mksetup
usr/bin/setuphost
usr/share/cmake/Mksetup/MksetupBuild.cmake
usr/share/cmake/Mksetup/MksetupCPack.cmake
usr/share/cmake/Mksetup/MksetupConfig.cmake
usr/share/cmake/Mksetup/MksetupConfigVersion.cmake
usr/share/doc/setupstub/README
usr/share/doc/setupstub/changelog.gz
usr/share/doc/setupstub/copyright
$examples
$modules
usr/share/man/man1/mksetup.1.gz
usr/share/man/man1/setuphost.1.gz
usr/share/setupstub/setuphost.exe
usr/share/setupstub/stub-x86_64-test-only.exe
usr/share/setupstub/stub.exe
EOF
)
layout=$(cd "$work/root" && find . -type f -printf '%P\n' | LC_ALL=C sort)
[ "$layout" = "$expected" ] || fail "installed files: $layout"
cmp "$work/root/usr/share/setupstub/stub.exe" "$i686/bin/stub.exe" || fail "stub.exe is not the i686 stub"
cmp "$work/root/usr/share/setupstub/stub-x86_64-test-only.exe" "$x64/bin/stub.exe" || fail "x86_64 stub"
cmp "$work/root/usr/share/setupstub/setuphost.exe" "$i686/bin/setuphost.exe" || fail "setuphost.exe"

# bin/setuphost runs the installed host under Wine: the loader WINE names (a
# stand-in that writes down what it was given) gets the host, the arguments
# with a Linux path as Wine's Z: drive names it, WINEPREFIX as it stands and
# Wine's own settings where they are unset; its exit code is the host's.
cat >"$work/fake-wine" <<'SH'
#!/bin/sh
printf '%s\n' "$@" "WINEDEBUG=$WINEDEBUG" "WINEDLLOVERRIDES=$WINEDLLOVERRIDES" "WINEPREFIX=${WINEPREFIX-unset}" >"$FAKE_OUT"
exit 4
SH
chmod +x "$work/fake-wine"
host_args() { # expected-lines environment... -- arguments...
    local expected=$1 status=0
    shift
    env -u WINEDEBUG -u WINEDLLOVERRIDES -u WINEPREFIX WINE="$work/fake-wine" FAKE_OUT="$work/fake.out" \
        "$@" >/dev/null 2>&1 || status=$?
    [ "$status" = 4 ] || fail "setuphost $*: exit $status, not the loader's 4"
    [ "$(cat "$work/fake.out")" = "$expected" ] || fail "setuphost $*: the loader got: $(cat "$work/fake.out")"
}
host=$work/root/usr/share/setupstub/setuphost.exe
host_args "$host
--json
Z:\\tmp\\a b\\setup.exe
C:\\Apps\\Vorlix Classroom
WINEDEBUG=-all
WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d
WINEPREFIX=unset" "$work/root/usr/bin/setuphost" --json "/tmp/a b/setup.exe" 'C:\Apps\Vorlix Classroom'
host_args "$host
setup.exe
WINEDEBUG=+loaddll
WINEDLLOVERRIDES=
WINEPREFIX=/tmp/prefix" WINEDEBUG=+loaddll WINEDLLOVERRIDES= WINEPREFIX=/tmp/prefix "$work/root/usr/bin/setuphost" setup.exe
ln -s "$work/root/usr/bin/setuphost" "$work/linked-setuphost"
host_args "$host
--version
WINEDEBUG=-all
WINEDLLOVERRIDES=mscoree,mshtml=;winemenubuilder.exe=d
WINEPREFIX=unset" "$work/linked-setuphost" --version
# Without Wine it says so and exits 5, as for a setup it cannot start: Wine's
# folder hidden in a mount namespace of its own (as root only).
if [ "$(id -u)" = 0 ] && unshare -m true 2>/dev/null; then
    status=0
    env -u WINE unshare -m sh -c 'mount -t tmpfs none /usr/lib/wine && exec "$0" setup.exe' \
        "$work/root/usr/bin/setuphost" >"$work/no-wine.txt" 2>&1 || status=$?
    [ "$status" = 5 ] && grep -q "^setuphost: no Wine" "$work/no-wine.txt" ||
        fail "setuphost without Wine: exit $status, $(cat "$work/no-wine.txt")"
fi

# The packer reports the version the package carries: both come from the project.
version=$(dpkg-deb -f "$deb" Version)
[ "$("$work/root/usr/bin/mksetup" --version)" = "mksetup $version" ] || fail "mksetup --version is not $version"

# Every shared library the packer loads comes from a package it depends on.
depends=$(dpkg-deb -f "$deb" Depends)
# ldd on its own: in a pipe or a loop list its failure would leave no library to check.
loaded=$(ldd "$work/root/usr/bin/mksetup") || fail "ldd mksetup"
libraries=$(awk '$3 ~ /^\// {print $3}' <<<"$loaded")
[ -n "$libraries" ] || fail "ldd names no library of mksetup: $loaded"
for library in $libraries; do
    owner=$(dpkg -S "$(readlink -f "$library")" 2>/dev/null || dpkg -S "$library" 2>/dev/null) || continue
    owner=${owner%%:*}
    [[ ", $depends," == *", $owner"[,\ ]* ]] || fail "mksetup loads $library from $owner, not in Depends: $depends"
done

# Both stubs as linked: the header kind, and the linker's checksum is the one
# the packer computes.
for stub in stub.exe:PE32 stub-x86_64-test-only.exe:PE32+; do
    "$work/root/usr/bin/mksetup" inspect "$work/root/usr/share/setupstub/${stub%%:*}" --json >"$work/stub.json"
    grep -q "\"peHeader\": \"${stub##*:}\"" "$work/stub.json" || fail "${stub%%:*} is not ${stub##*:}"
    grep -q '"signature": null' "$work/stub.json" || fail "${stub%%:*} is signed"
    checksum=$(sed -n 's/.*"checksum": \([0-9]*\).*/\1/p' "$work/stub.json")
    computed=$(sed -n 's/.*"computedChecksum": \([0-9]*\).*/\1/p' "$work/stub.json")
    [ -n "$checksum" ] && [ "$checksum" != 0 ] && [ "$checksum" = "$computed" ] ||
        fail "${stub%%:*}: checksum $checksum, computed $computed"
done

# A build with the installed packer and no --stub takes the installed i686 stub and says so.
mkdir -p "$work/product/Docs"
printf 'main program\n' >"$work/product/vxclass.exe"
printf 'read me\r\n' >"$work/product/Docs/ReadMe.txt"
cat >"$work/product.ini" <<'INI'
[Product]
ProductName=Vorlix Packaged
ProductVersion=1.0
FolderName=Vorlix Packaged
DisplayName=Vorlix Packaged 1.0
MainExe=vxclass.exe
ProductId={6F1C2A4E-3B7D-4C85-9E21-0A5D7B3C9F42}
[Files]
product\vxclass.exe=
product\Docs=Docs
INI
mksetup=$work/root/usr/bin/mksetup
"$mksetup" build "$work/product.ini" -o "$work/setup.exe" >"$work/build.txt" 2>&1 || { cat "$work/build.txt"; fail "build"; }
cat "$work/build.txt"
grep -qF "stub $work/root/usr/share/setupstub/stub.exe" "$work/build.txt" || fail "build does not name the installed stub"
"$mksetup" verify "$work/setup.exe" || fail "verify"
"$mksetup" inspect "$work/setup.exe" --json >"$work/inspect.json"
grep -q '"peHeader": "PE32"' "$work/inspect.json" || fail "the setup is not behind the 32-bit stub"
size=$(stat -c %s "$i686/bin/stub.exe")
grep -q "\"stubSize\": $size," "$work/inspect.json" || fail "stub size is not the i686 stub's"

# The example in the documentation folder builds as it stands, there and
# copied elsewhere, packs every file of its product, modules included, and
# declares its five components and three file types.
doc=$work/root/usr/share/doc/setupstub
for copy in "$doc/examples/demo" "$work/demo-copy"; do
    [ "$copy" = "$doc/examples/demo" ] || cp -r "$doc/examples/demo" "$copy"
    "$mksetup" build "$copy/demo.ini" -o "$work/demo.exe" --quiet || fail "the example in $copy does not build"
    "$mksetup" verify "$work/demo.exe" || fail "the example built in $copy does not verify"
    "$mksetup" inspect "$work/demo.exe" --json >"$work/demo.json"
    packed=$(grep -c '"relativeName"' "$work/demo.json" || true)
    [ "$packed" = "$(find "$copy/product" -type f | wc -l)" ] || fail "the example packs $packed files"
    grep -q '"registrationsDeclared": true' "$work/demo.json" &&
        [ "$(grep -c '"module": ' "$work/demo.json")" = 5 ] &&
        [ "$(grep -c '"kind": "fileType"' "$work/demo.json")" = 3 ] || fail "the example's registrations"
done
grep -q "man mksetup" "$doc/README" || fail "the README does not point at the manual"

# lintian, as Debian checks a package: no error, no warning.
lintian --info --fail-on error,warning "$deb" >"$work/lintian.txt" 2>&1 || { cat "$work/lintian.txt"; fail "lintian"; }
grep -E '^[EWIPX]: ' "$work/lintian.txt" || true
# The changelog is the package's version.
zcat "$doc/changelog.gz" >"$work/changelog"
[ "$(dpkg-parsechangelog -l "$work/changelog" -S Version)" = "$version" ] || fail "the changelog is not at $version"

# The copyright file is machine-readable (DEP-5, read by python3-debian, strict):
# every licence a Files paragraph names has its text, the project's own is
# the zlib License, the text of the top folder's LICENSE, and it says that
# a vendor may ship the stub inside their setups.
/usr/bin/python3 - "$doc/copyright" "$here/../../LICENSE" >"$work/dep5.txt" 2>&1 <<'PY' || { cat "$work/dep5.txt"; fail "copyright"; }
import re, sys
from debian import copyright
dep5 = copyright.Copyright(open(sys.argv[1]), strict=True)
texts = {p.license.synopsis: p.license.text for p in dep5.all_license_paragraphs()}
for files in dep5.all_files_paragraphs():
    for name in files.license.synopsis.split(" and "):
        assert texts.get(name, "").strip() or files.license.text.strip(), "no text for " + name
own = dep5.find_files_paragraph("usr/share/doc/setupstub/README")
assert own.files == ("*",) and own.license.synopsis == "Zlib", own.license.synopsis
terms = open(sys.argv[2]).read().split("\n\n", 1)[1]
assert " ".join(texts["Zlib"].split()) == " ".join(terms.split()), "LICENSE and the Zlib text differ"
comment = " ".join(dep5.header.comment.split())
assert "may ship the stub (/usr/share/setupstub/stub.exe) inside their setups" in comment, comment
print("copyright: " + ", ".join(sorted(texts)))
PY
cat "$work/dep5.txt"

# cmake --install puts the same files under a prefix.
install_tree "$work/prefix"
layout=$(cd "$work/prefix" && find . -type f -printf '%P\n' | sed 's|^|usr/|' | LC_ALL=C sort)
[ "$layout" = "$expected" ] || fail "cmake --install: $layout"
echo "ok"
