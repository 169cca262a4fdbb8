#!/bin/bash
# "cpack -G External" with the installed CPack script: the small project in
# cpack_project (two files and a shortcut, with and without components, with
# and without a file type) becomes a signed setup file; the one of components
# installs unattended under 64-bit Wine with the x86_64 stub and host: the
# files, the program group's shortcut to the program, and the product key.
#   cpack_generator.sh NATIVE-BUILD-TREE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
template=${WINE_TEMPLATE_PREFIX:-$here/../../build/wineprefix-template}
. "$here/installed_tree.sh" "$1" cpack-generator
cleanup() {
    [ ! -d "$work/prefix-wine" ] || WINEPREFIX=$work/prefix-wine /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
[ -f "$x64/bin/setuphost.exe" ] && [ -f "$x64/bin/showlink.exe" ] ||
    { echo "skipped: the x86_64 host is not built"; exit 77; }
grep -q '^#arch=win64' "$template/system.reg" 2>/dev/null ||
    { echo "skipped: no 64-bit template prefix at $template"; exit 77; }
install_tree "$work/prefix"
mksetup=$work/prefix/bin/mksetup

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" -days 2 \
    -subj "/CN=Vorlix Test Signing" -addext extendedKeyUsage=codeSigning >"$work/openssl.log" 2>&1 ||
    { cat "$work/openssl.log"; fail "openssl"; }

# The project as one install tree and as two components: the same setup
# contents. The one of components also declares a file type.
cp -r "$here/cpack_project" "$work/project"
for components in OFF ON; do
    tree=$work/tree-$components
    cmake -S "$work/project" -B "$tree" -DCMAKE_PREFIX_PATH="$work/prefix" -DVORLIX_COMPONENTS=$components \
        -DVORLIX_FILE_TYPE=$components >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure"; }
    # The stub and the signing key come from cpack's command line, as a vendor's release job gives them.
    (cd "$tree" && cpack -D CPACK_MKSETUP_STUB="$work/prefix/share/setupstub/stub-x86_64-test-only.exe" \
        -D CPACK_MKSETUP_SIGN_CERT="$work/cert.pem" -D CPACK_MKSETUP_SIGN_KEY="$work/key.pem") >"$work/cpack.log" 2>&1 ||
        { cat "$work/cpack.log"; fail "cpack"; }
    cat "$work/cpack.log"
    setup=$tree/VorlixToolSetup.exe
    grep -qF "package: $setup generated" "$work/cpack.log" || fail "cpack does not report $setup"
    "$mksetup" verify "$setup" | tee "$work/verify.log" || fail "verify"
    grep -q ", signed (" "$work/verify.log" || fail "the setup is not signed"
    osslsigncode verify -CAfile "$work/cert.pem" "$setup" >"$work/osslsigncode.log" 2>&1 ||
        { cat "$work/osslsigncode.log"; fail "osslsigncode verify"; }
    "$mksetup" inspect "$setup" --json >"$work/inspect.json"
    for field in '"productName": "VorlixTool"' '"productVersion": "3.1.0"' '"folderName": "Vorlix Tool"' \
                 '"publisher": "Vorlix Test"' '"mainExe": "bin\\vxtool.exe"' '"readme": "doc\\ReadMe.txt"' \
                 '"relativeName": "bin\\vxtool.exe"' '"relativeName": "doc\\ReadMe.txt"' '"name": "Vorlix Tool"'; do
        grep -qF "$field" "$work/inspect.json" || { cat "$work/inspect.json"; fail "components $components: no $field"; }
    done
    # Exactly the file type declared; without it, a declared empty list (not the stub's built-in one).
    registrations='[]'
    [ "$components" = OFF ] || registrations='[{"kind": "fileType", "extension": ".vxt", "progId": "Vorlix.Tool",
        "program": "bin\\vxtool.exe", "description": "Vorlix Tool Document", "icon": "", "iconIndex": 0}]'
    jq -e --argjson expected "$registrations" '.registrationsDeclared and .registrations == $expected' \
        "$work/inspect.json" >/dev/null || { cat "$work/inspect.json"; fail "components $components: registrations"; }
done

# Installed unattended in a copy of the 64-bit template prefix.
cp -a "$template" "$work/prefix-wine"
export WINEPREFIX=$work/prefix-wine WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
windows() { echo "Z:${1//\//\\}"; }
"$wine" "$x64/bin/setuphost.exe" --timeout 120 "$(windows "$setup")" >"$work/host.log" 2>&1 ||
    { cat "$work/host.log"; fail "the setup did not complete under Wine"; }
tr -d '\r' <"$work/host.log"
folder="$WINEPREFIX/drive_c/Program Files/Vorlix Tool"
cmp "$folder/bin/vxtool.exe" "$here/cpack_project/vxtool.exe" || fail "bin\\vxtool.exe"
cmp "$folder/doc/ReadMe.txt" "$here/cpack_project/ReadMe.txt" || fail "doc\\ReadMe.txt"
[ -f "$folder/Uninstall.exe" ] || fail "no Uninstall.exe"
link='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Vorlix Tool\Vorlix Tool.lnk'
"$wine" "$x64/bin/showlink.exe" "$link" >"$work/link.log" 2>&1 || { cat "$work/link.log"; fail "no shortcut $link"; }
tr -d '\r' <"$work/link.log"
grep -qF 'target:  C:\Program Files\Vorlix Tool\bin\vxtool.exe' "$work/link.log" || fail "the shortcut's target"
"$wine" reg query 'HKLM\Software\VorlixTool' >"$work/reg.log" 2>&1 || { cat "$work/reg.log"; fail "no product key"; }
echo "ok"
