#!/bin/bash
# find_package(Mksetup) from an installed tree: the small project in
# cmake_project builds its setup with mksetup_add_setup under each generator,
# its winget manifests beside it, of its bytes as built and signed,
# builds it again only when a packed file or its art changes or a packed
# folder gains a file, and builds a second one with a program it builds and a file of its
# own into a folder of the build tree; a warning of mksetup fails the build.
# It signs them with throw-away
# certificates given as variables: a PEM certificate and key, a PKCS#12 file
# with its password in a file or in the environment, time-stamped by a local
# authority, and a key and certificate on a SoftHSM token; the password is
# nowhere in the build tree nor on osslsigncode's command line (a wrapper in
# its place records each call), one from the environment reaches it on its
# standard input, and a key that does not fit the certificate
# fails the build and leaves no setup behind.
#   cmake_module.sh NATIVE-BUILD-TREE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/installed_tree.sh" "$1" cmake-module
. "$here/signing.sh"
trap 'stop_timestamp_server; rm -rf "$work"' EXIT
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
packed_files() { "$mksetup" inspect "$setup" --json | grep -c '"relativeName"'; }
# The setup's winget manifests beside it, of the setup as it is now (built
# again, signed); none beside the full setup, which asks for none.
winget_id=VorlixTest.VorlixModuleTest
check_winget() {
    local kind
    for kind in "" .locale.en-US .installer; do
        [ -f "$tree/$winget_id$kind.yaml" ] || fail "$1: no $winget_id$kind.yaml beside the setup"
    done
    grep -qix "  InstallerSha256: $(sha256sum "$setup" | cut -d' ' -f1)" "$tree/$winget_id.installer.yaml" ||
        { cat "$tree/$winget_id.installer.yaml"; fail "$1: the installer manifest is not of the setup as it is"; }
    grep -qxF '  InstallerUrl: "https://vorlix.example/download/VorlixModuleTestSetup.exe?from=cmake&v=1.0"' \
        "$tree/$winget_id.installer.yaml" || fail "$1: the manifest's InstallerUrl"
    ! find "$tree/dist" -name '*.yaml' | grep . || fail "$1: manifests beside the full setup (above)"
}
stamp() { stat -c %Y.%s "$1" 2>/dev/null || echo none; }
# A log with CMake's wrapped messages on one line.
flat() { tr -s ' \n' '  ' <"$1"; }

for generator in "Unix Makefiles" Ninja; do
    project=$work/project-${generator// /-}
    tree=$project/build
    setup=$tree/VorlixModuleTestSetup.exe
    full=$tree/dist/VorlixModuleTestFull.exe
    cp -r "$here/cmake_project" "$project"
    cmake -S "$project" -B "$tree" -G "$generator" -DCMAKE_PREFIX_PATH="$work/prefix" >"$work/configure.log" 2>&1 ||
        { cat "$work/configure.log"; fail "$generator: configure"; }
    build_project built "the first build"
    check_winget "$generator, the first build"
    "$mksetup" inspect "$setup" --json >"$work/inspect.json"
    # The installed stub's code up to its slot, behind the headers that the
    # header image's resources change.
    slot=$(jq .slotOffset "$work/inspect.json")
    cmp -s <(head -c "$slot" "$work/prefix/share/setupstub/stub.exe" | tail -c +1025) \
        <(head -c "$slot" "$setup" | tail -c +1025) || fail "$generator: the setup is not behind the installed stub"
    grep -q '"signature": null' "$work/inspect.json" || fail "$generator: signed without a certificate"
    [ "$(packed_files)" = 2 ] || fail "$generator: $(packed_files) files packed"
    # The full setup: the manifest's files, the program built and the project's file.
    [ -f "$full" ] || fail "$generator: no $full"
    "$mksetup" inspect "$full" --json >"$work/inspect.json"
    jq -e '[.files[].relativeName] == ["vxclass.exe", "Docs\\lesson.txt", "tools\\vxhelper", "ReadMe.txt"]' \
        "$work/inspect.json" >/dev/null || { cat "$work/inspect.json"; fail "$generator: the full setup's files"; }
    # The manifest's [Branding] art, named relative to it, in both setups.
    for built in "$setup" "$full"; do
        "$mksetup" inspect "$built" --json | jq -e '.branding.HeaderImage.holds == "52x52, 8 bits"' >/dev/null ||
            fail "$generator: $built does not carry the manifest's header image"
    done
    build_project kept "nothing changed"
    before=$(stamp "$full")
    printf '/* changed */\nint main(void) { return 1; }\n' >"$project/vxhelper.c"
    build_project kept "the program only the full setup packs changed"
    [ "$(stamp "$full")" != "$before" ] || fail "$generator: the full setup is not built again after its program"
    printf 'not packed\n' >"$project/notes.txt"
    build_project kept "a file the manifest does not name changed"
    printf 'main program, changed\r\n' >"$project/product/vxclass.exe"
    build_project built "a packed file changed"
    check_winget "$generator, a packed file changed"
    printf 'lesson two\r\n' >"$project/product/Docs/lesson2.txt"
    build_project built "a packed folder gained a file"
    [ "$(packed_files)" = 3 ] || fail "$generator: the new file is not packed"
    before=$(stamp "$full")
    printf '\n; a comment\n' >>"$project/product.ini"
    build_project built "the manifest changed"
    [ "$(stamp "$full")" != "$before" ] || fail "$generator: the full setup is not built again after its manifest"
    before=$(stamp "$full")
    cp "$here/../../examples/demo/art/header.bmp" "$project/art/header.bmp"
    build_project built "the header image changed"
    [ "$(stamp "$full")" != "$before" ] || fail "$generator: the full setup is not built again after its header image"
done

# mksetup builds strict: what it only warns about fails the build, and no setup is left.
cp "$project/product.ini" "$work/product.ini"
sed -i 's/^ProductId=.*/ProductId=vorlix-module-test/' "$project/product.ini"
if cmake --build "$tree" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    fail "built a setup mksetup warns about"
fi
grep -qF 'ProductId "vorlix-module-test" is not a GUID in braces' "$work/build.log" ||
    { cat "$work/build.log"; fail "the warning is not shown"; }
# For the full setup too, at the line of the project's manifest, not of the one written from it.
[ "$(grep -cF "$project/product.ini:8: ProductId" "$work/build.log")" = 2 ] ||
    { cat "$work/build.log"; fail "the warning does not name the project's manifest for both setups"; }
! grep -E 'setup-[A-Za-z]*\.ini:[0-9]' "$work/build.log" || fail "the manifest mksetup_add_setup wrote is named (above)"
[ ! -e "$setup" ] || fail "a setup mksetup warned about is left"
cp "$work/product.ini" "$project/product.ini"
echo "a manifest mksetup warns about: the build fails, no setup left"

# An address winget's manifests cannot take fails the build, and no setup is left.
cmake "$tree" -DVORLIX_WINGET_URL=ftp://vorlix.example/Setup.exe >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configure with an ftp address"; }
if cmake --build "$tree" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    fail "built a setup whose winget manifests were refused"
fi
flat "$work/build.log" | grep -qF -- "--url takes an http:// or https:// address" ||
    { cat "$work/build.log"; fail "the refused address is not named"; }
[ ! -e "$setup" ] || fail "a setup without its winget manifests is left"
cmake "$tree" -UVORLIX_WINGET_URL >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
echo "an address winget refuses: the build fails, no setup left"

# Signed with certificates and keys given as variables, none in the project;
# each case the cache settings it changes, then what the signature shows.
generator="Unix Makefiles"
project=$work/project-Unix-Makefiles
tree=$project/build
setup=$tree/VorlixModuleTestSetup.exe
full=$tree/dist/VorlixModuleTestFull.exe
make_signing_material
start_timestamp_server
make_token
wrap_osslsigncode
export VORLIX_SIGNING_PASSWORD=$signing_password
# The prompt shows SIGN_NAME and SIGN_URL for the first setup, the manifest's DisplayName
# and URLInfoAbout for the second. Each case says how osslsigncode gets the password.
signing_cases=(
    "PEM certificate and key|untimestamped|file|-DMKSETUP_SIGN_CERT=$work/cert.pem -DMKSETUP_SIGN_KEY=$work/key.pem"
    "PKCS#12, password file, time stamp|timestamped|file|-DMKSETUP_SIGN_CERT= -DMKSETUP_SIGN_KEY= -DMKSETUP_SIGN_PKCS12=$work/signing.p12 -DMKSETUP_SIGN_PASSWORD_FILE=$work/password.txt -DMKSETUP_SIGN_TIMESTAMP_URL=$timestamp_url"
    "PKCS#12, password in the environment|untimestamped|stdin|-DMKSETUP_SIGN_PASSWORD_FILE= -DMKSETUP_SIGN_PASSWORD_ENV=VORLIX_SIGNING_PASSWORD -DMKSETUP_SIGN_TIMESTAMP_URL="
    "key and certificate on a token, PIN in a file, time stamp|timestamped|file|-DMKSETUP_SIGN_PKCS12= -DMKSETUP_SIGN_PASSWORD_ENV= -DMKSETUP_SIGN_PKCS11_MODULE=$token_module -DMKSETUP_SIGN_KEY=$token_key -DMKSETUP_SIGN_CERT=$token_cert -DMKSETUP_SIGN_PASSWORD_FILE=$work/pin.txt -DMKSETUP_SIGN_TIMESTAMP_URL=$timestamp_url"
)
for entry in "${signing_cases[@]}"; do
    IFS='|' read -r name stamped password settings <<<"$entry"
    read -r -a arguments <<<"$settings"
    cmake "$tree" "${arguments[@]}" >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure: $name"; }
    before=$(stamp "$full")
    build_project built "signing with a $name"
    [ "$(stamp "$full")" != "$before" ] || fail "the full setup is not signed again: $name"
    grep -q ", signed (" "$work/verify.log" || { cat "$work/verify.log"; fail "mksetup verify does not see a signature"; }
    check_signature "$setup" "Vorlix Module Test" "https://vorlix.example/signed" "$stamped"
    check_signature "$full" "Vorlix Module Test 1.0" "https://vorlix.example/moduletest" "$stamped"
    check_winget "signed with a $name"
    # The password is in no file of the build tree, the temporary one included.
    if grep -rlF "$signing_password" "$tree"; then fail "$name: the password is in the build tree (above)"; fi
    check_password_passing "$password"
    echo "signed with a $name: $(cat "$work/verify.log")"
done

# A password from an environment variable that is not set: the build fails,
# naming it, and leaves no setup.
cmake "$tree" -DMKSETUP_SIGN_PKCS11_MODULE= -DMKSETUP_SIGN_KEY= -DMKSETUP_SIGN_CERT= -DMKSETUP_SIGN_PASSWORD_FILE= \
    -DMKSETUP_SIGN_TIMESTAMP_URL= -DMKSETUP_SIGN_PKCS12="$work/signing.p12" -DMKSETUP_SIGN_PASSWORD_ENV=VORLIX_UNSET_PASSWORD \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure with an unset password variable"; }
if env -u VORLIX_UNSET_PASSWORD cmake --build "$tree" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    fail "built with the password in an unset variable"
fi
flat "$work/build.log" | grep -q "VORLIX_UNSET_PASSWORD, which is not in the environment" ||
    { cat "$work/build.log"; fail "the unset password variable is not named"; }
[ ! -e "$setup" ] || fail "a failed signing left $setup behind"
echo "a password variable not set: the build fails, no setup left"

# A key that is not the certificate's: the build fails and leaves no setup.
openssl genrsa -out "$work/other-key.pem" 2048 >"$work/openssl.log" 2>&1 || { cat "$work/openssl.log"; fail "openssl"; }
cmake "$tree" -DMKSETUP_SIGN_PKCS12= -DMKSETUP_SIGN_PASSWORD_ENV= -DMKSETUP_SIGN_CERT="$work/cert.pem" \
    -DMKSETUP_SIGN_KEY="$work/other-key.pem" >"$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "configure with the wrong key"; }
if cmake --build "$tree" >"$work/build.log" 2>&1; then
    cat "$work/build.log"
    fail "built with a key that is not the certificate's"
fi
[ ! -e "$setup" ] || fail "a failed signing left $setup behind"
echo "a key that is not the certificate's: the build fails, no setup left"

# Settings that do not fit together fail configure, naming the variables.
cmake "$tree" -DMKSETUP_SIGN_PKCS12="$work/signing.p12" >"$work/configure.log" 2>&1 &&
    { cat "$work/configure.log"; fail "configured with a PKCS#12 file beside a certificate and key"; }
flat "$work/configure.log" | grep -q "MKSETUP_SIGN_PKCS12 holds the certificate and its key: unset MKSETUP_SIGN_CERT" ||
    { cat "$work/configure.log"; fail "the clash of PKCS#12 and certificate is not named"; }
echo "ok"
