#!/bin/bash
# find_package(Mksetup) from an installed tree: the small project in
# cmake_project builds its setup with mksetup_add_setup under each generator,
# builds it again only when a packed file changes or a packed folder gains a
# file, and signs it with a throw-away certificate given as variables; a key
# that does not fit the certificate fails the build and leaves no setup behind.
#   cmake_module.sh NATIVE-BUILD-TREE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/installed_tree.sh" "$1" cmake-module
install_tree "$work/prefix"
mksetup=$work/prefix/bin/mksetup

# Builds the project in $tree; $1 says whether the setup must be built ("built") or left alone ("kept").
build_project() {
    local before=none after
    [ -f "$setup" ] && before=$(stat -c %Y.%s "$setup")
    sleep 1.1  # a rebuild shows in the file's time, which counts seconds
    cmake --build "$tree" >"$work/build.log" 2>&1 || { cat "$work/build.log"; fail "build ($2)"; }
    after=$(stat -c %Y.%s "$setup")
    if [ "$1" = built ]; then
        [ "$after" != "$before" ] || { cat "$work/build.log"; fail "$generator: not built again after $2"; }
        "$mksetup" verify "$setup" >"$work/verify.log" || { cat "$work/verify.log"; fail "$generator: verify after $2"; }
    else
        [ "$after" = "$before" ] || { cat "$work/build.log"; fail "$generator: built again after $2"; }
    fi
    echo "$generator: $1 after $2"
}
packed_files() { "$mksetup" inspect "$setup" --json | grep -c '"compressedSize"'; }

for generator in "Unix Makefiles" Ninja; do
    project=$work/project-${generator// /-}
    tree=$project/build
    setup=$tree/VorlixModuleTestSetup.exe
    cp -r "$here/cmake_project" "$project"
    cmake -S "$project" -B "$tree" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/configure.log" 2>&1 ||
        { cat "$work/configure.log"; fail "$generator: configure"; }
    build_project built "the first build"
    "$mksetup" inspect "$setup" --json >"$work/inspect.json"
    grep -q "\"stubSize\": $(stat -c %s "$work/prefix/share/setupstub/stub.exe")," "$work/inspect.json" ||
        fail "$generator: the setup is not behind the installed stub"
    grep -q '"signature": null' "$work/inspect.json" || fail "$generator: signed without a certificate"
    [ "$(packed_files)" = 2 ] || fail "$generator: $(packed_files) files packed"
    build_project kept "nothing changed"
    printf 'not packed\n' >"$project/notes.txt"
    build_project kept "a file the manifest does not name changed"
    printf 'main program, changed\r\n' >"$project/product/vxclass.exe"
    build_project built "a packed file changed"
    printf 'lesson two\r\n' >"$project/product/Docs/lesson2.txt"
    build_project built "a packed folder gained a file"
    [ "$(packed_files)" = 3 ] || fail "$generator: the new file is not packed"
    printf '\n; a comment\n' >>"$project/product.ini"
    build_project built "the manifest changed"
done

# Signed with a certificate and key given as variables, neither in the project.
openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj "/CN=Vorlix Test Signing" -addext extendedKeyUsage=codeSigning >"$work/openssl.log" 2>&1 ||
    { cat "$work/openssl.log"; fail "openssl"; }
cmake "$tree" -DMKSETUP_SIGN_CERT="$work/cert.pem" -DMKSETUP_SIGN_KEY="$work/key.pem" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configure with signing"; }
build_project built "signing was set up"
grep -q ", signed (" "$work/verify.log" || { cat "$work/verify.log"; fail "mksetup verify does not see a signature"; }
osslsigncode verify -CAfile "$work/cert.pem" "$setup" >"$work/osslsigncode.log" 2>&1 ||
    { cat "$work/osslsigncode.log"; fail "osslsigncode verify"; }
echo "signed: $(cat "$work/verify.log")"

# A key that is not the certificate's: the build fails and leaves no setup.
openssl genrsa -out "$work/other-key.pem" 2048 >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; fail "openssl"; }
cmake "$tree" -DMKSETUP_SIGN_KEY="$work/other-key.pem" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configure with the wrong key"; }
if cmake --build "$tree" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    fail "built with a key that is not the certificate's"
fi
[ ! -e "$setup" ] || fail "a failed signing left $setup behind"
echo "a key that is not the certificate's: the build fails, no setup left"
echo "ok"
