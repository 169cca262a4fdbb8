#!/bin/bash
# "cpack -G External" with the installed CPack script: the small project in
# cpack_project (two files and a shortcut, with and without components, with
# and without a file type) becomes a signed setup file, signed with a PEM key
# or, time-stamped, with a PKCS#12 file whose password is in the environment,
# which reaches osslsigncode (a recording wrapper in its place) on its standard
# input and never on its command line; given an address, the one of components
# gets its winget manifests beside it, of the signed file, reported by cpack as
# packages.
# Without staging or with nothing installed cpack fails and leaves no setup;
# a value too long for the setup or one mksetup refuses fails naming the
# CPack variable; CPack's own defaults for a long package name are shortened
# and its setup is named -win32.exe. The one of components
# and its file type installs unattended under 64-bit Wine with the x86_64 stub
# and host, and with the installed stub (i686) in the WoW64 prefix: the files,
# the program group's shortcut to the program, the product key and the file
# type, no failure reported, and nothing else in the registry (exported before
# and after) or the system folders.
#   cpack_generator.sh NATIVE-BUILD-TREE
set -eu
here=$(cd "$(dirname "$0")" && pwd)
template=${WINE_TEMPLATE_PREFIX:-$here/../../build/wineprefix-template}
. "$here/installed_tree.sh" "$1" cpack-generator
. "$here/signing.sh"
cleanup() {
    stop_timestamp_server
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

make_signing_material
start_timestamp_server
wrap_osslsigncode
export VORLIX_SIGNING_PASSWORD=$signing_password
cp -r "$here/cpack_project" "$work/new-project"
flat() { tr -s ' \n' '  ' <"$1"; }

acme_art=$(cd "$here/../.." && pwd)/examples/acme/art
# Projects cpack refuses: each its configure options, its cpack options and
# what cpack says; no setup is left in the tree.
refused=(
    "staging off|-DVORLIX_STAGING=OFF||set(CPACK_EXTERNAL_ENABLE_STAGING ON)"
    "nothing installed|-DVORLIX_INSTALL=OFF||the project's install() rules install nothing"
    "a long homepage||-D CPACK_PACKAGE_HOMEPAGE_URL=https://vorlix.example/products/tool/home.htm|CPACK_PACKAGE_HOMEPAGE_URL is 45 characters long; the setup holds at most 39"
    "a long package name of the project's|-DVORLIX_PACKAGE_NAME=Vorlix_Tool_For_Classrooms_And_Lecture_Halls||CPACK_PACKAGE_NAME is 44 characters long; the setup holds at most 39"
    "a product id that is no GUID (a warning, fatal here)||-D CPACK_MKSETUP_PRODUCTID=vorlix-tool|CPACK_MKSETUP_PRODUCTID: ProductId \"vorlix-tool\" is not a GUID in braces"
    "an unusable program group||-D CPACK_MKSETUP_PROGRAM_GROUP=Vorlix:Tool|CPACK_MKSETUP_PROGRAM_GROUP: program group Name \"Vorlix:Tool\" is not a usable folder path"
    "a package icon, as a bitmap, of the side image's size||-D CPACK_PACKAGE_ICON=$acme_art/side.bmp|CPACK_PACKAGE_ICON: HeaderImage=$acme_art/side.bmp is 165x314"
    "a splash of another size||-D CPACK_MKSETUP_SPLASH=$acme_art/header.bmp|CPACK_MKSETUP_SPLASH: Splash=$acme_art/header.bmp is 52x52"
    "an unknown compression||-D CPACK_MKSETUP_COMPRESSION=bzip2|CPACK_MKSETUP_COMPRESSION: Compression \"bzip2\" is neither \"lzma\" nor \"zlib\""
)
for entry in "${refused[@]}"; do
    IFS='|' read -r name configure options expected <<<"$entry"
    tree=$work/refused
    rm -rf "$tree"
    cmake -S "$work/new-project" -B "$tree" -DCMAKE_PREFIX_PATH="$work/prefix" $configure >"$work/configure.log" 2>&1 ||
        { cat "$work/configure.log"; fail "configure: $name"; }
    read -r -a arguments <<<"$options"
    if (cd "$tree" && cpack "${arguments[@]}") >"$work/cpack.log" 2>&1; then
        cat "$work/cpack.log"
        fail "cpack made a setup of a project with $name"
    fi
    flat "$work/cpack.log" | grep -qF "$expected" || { cat "$work/cpack.log"; fail "$name: cpack does not say: $expected"; }
    ! grep -E "\.ini:[0-9]+:" "$work/cpack.log" || fail "$name: cpack names a line of the manifest it wrote (above)"
    ! find "$tree" -maxdepth 1 -name '*.exe' | grep . || fail "$name: a setup is left (above)"
    echo "refused, $name: $(flat "$work/cpack.log" | grep -oF "$expected")"
done

# A new user's project: a package name of 38 characters, CPack's names for the
# folder and the file. The display name and folder are shortened, the version kept.
tree=$work/defaults
long="Vorlix Tool For Classrooms And Lecture"
short="Vorlix Tool For Classrooms And Le 3.1.0"
cmake -S "$work/new-project" -B "$tree" -DCMAKE_PREFIX_PATH="$work/prefix" -DVORLIX_PACKAGE_NAME="$long" \
    >"$work/configure.log" 2>&1 || { cat "$work/configure.log"; fail "configure with CPack's defaults"; }
(cd "$tree" && cpack) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack with CPack's defaults"; }
setup="$tree/$long-3.1.0-win32.exe"
grep -qF "package: $setup generated" "$work/cpack.log" || { cat "$work/cpack.log"; fail "cpack does not report $setup"; }
"$mksetup" inspect "$setup" --json >"$work/inspect.json"
jq -e --arg name "$long" --arg short "$short" \
    '.header.productName == $name and .header.displayName == $short and .header.folderName == $short
     and .programGroup == $short' "$work/inspect.json" >/dev/null ||
    { cat "$work/inspect.json"; fail "CPack's defaults: the names"; }
echo "CPack's defaults: $(basename "$setup"), $(jq -r .header.displayName "$work/inspect.json")"
# The solid layout by default; CPACK_MKSETUP_COMPRESSION=zlib chooses the other.
jq -e '.layout == "solid"' "$work/inspect.json" >/dev/null || fail "CPack's defaults: not the solid layout"
(cd "$tree" && cpack -D CPACK_MKSETUP_COMPRESSION=zlib) >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack with CPACK_MKSETUP_COMPRESSION=zlib"; }
"$mksetup" inspect "$setup" --json | jq -e '.layout == "zlib"' >/dev/null ||
    fail "CPACK_MKSETUP_COMPRESSION=zlib: not the zlib layout"

# The project as one install tree and as two components: the same setup
# contents. The one of components also declares a file type and a look of
# its own; the other has CPack's generic licence, which gives no licence page.
cp -r "$here/cpack_project" "$work/project"
for components in OFF ON; do
    tree=$work/tree-$components
    art=
    [ "$components" = OFF ] || art=$(cd "$here/../.." && pwd)/examples/acme
    cmake -S "$work/project" -B "$tree" -DCMAKE_PREFIX_PATH="$work/prefix" -DVORLIX_COMPONENTS=$components \
        -DVORLIX_FILE_TYPE=$components -DVORLIX_ART="$art" >"$work/configure.log" 2>&1 ||
        { cat "$work/configure.log"; fail "configure"; }
    # The stub and the signing key come from cpack's command line, as a vendor's release job gives them.
    # A PEM key, or a PKCS#12 file whose password is in the environment, time-stamped.
    signing=(-D CPACK_MKSETUP_SIGN_CERT="$work/cert.pem" -D CPACK_MKSETUP_SIGN_KEY="$work/key.pem")
    stamped=untimestamped
    password=file
    if [ "$components" = ON ]; then
        signing=(-D CPACK_MKSETUP_SIGN_PKCS12="$work/signing.p12" -D CPACK_MKSETUP_SIGN_PASSWORD_ENV=VORLIX_SIGNING_PASSWORD
                 -D CPACK_MKSETUP_SIGN_TIMESTAMP_URL="$timestamp_url")
        stamped=timestamped
        password=stdin
        signing+=(-D "CPACK_MKSETUP_WINGET_URL=https://vorlix.example/tool/VorlixToolSetup.exe" -D CPACK_MKSETUP_WINGET_ID=Vorlix.Tool
                  -D "CPACK_MKSETUP_WINGET_LICENSE=Vorlix Test Licence")
    fi
    (cd "$tree" && cpack -D CPACK_MKSETUP_STUB="$work/prefix/share/setupstub/stub-x86_64-test-only.exe" "${signing[@]}") \
        >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
    cat "$work/cpack.log"
    setup=$tree/VorlixToolSetup.exe
    grep -qF "package: $setup generated" "$work/cpack.log" || fail "cpack does not report $setup"
    # The winget manifests when asked for, of the signed setup, among the packages.
    if [ "$components" = ON ]; then
        for manifest in Vorlix.Tool.yaml Vorlix.Tool.locale.en-US.yaml Vorlix.Tool.installer.yaml; do
            grep -qF "package: $tree/$manifest generated" "$work/cpack.log" || fail "cpack does not report $manifest"
        done
        grep -qix "  InstallerSha256: $(sha256sum "$setup" | cut -d' ' -f1)" "$tree/Vorlix.Tool.installer.yaml" ||
            { cat "$tree/Vorlix.Tool.installer.yaml"; fail "the installer manifest is not of the signed setup"; }
        grep -qxF -- '- Architecture: x64' "$tree/Vorlix.Tool.installer.yaml" || fail "the manifest's architecture"
        grep -qxF 'License: "Vorlix Test Licence"' "$tree/Vorlix.Tool.locale.en-US.yaml" || fail "the manifest's licence"
        grep -qxF 'Publisher: "Vorlix Test"' "$tree/Vorlix.Tool.locale.en-US.yaml" || fail "the manifest's publisher"
    else
        ! find "$tree" -maxdepth 1 -name '*.yaml' | grep . || fail "winget manifests without an address (above)"
    fi
    "$mksetup" verify "$setup" | tee "$work/verify.log" || fail "verify"
    grep -q ", signed (" "$work/verify.log" || fail "the setup is not signed"
    check_signature "$setup" "VorlixTool 3.1.0" "https://vorlix.example/tool" "$stamped"
    if grep -rlF "$signing_password" "$tree"; then fail "the password is in the build tree (above)"; fi
    check_password_passing "$password"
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
    branding='{}'
    [ "$components" = OFF ] || branding='{"Icon": "acme.ico", "Splash": "splash.bmp", "License": "license.txt"}'
    jq -e --argjson expected "$branding" '.branding | map_values(.file) == $expected' "$work/inspect.json" >/dev/null ||
        { cat "$work/inspect.json"; fail "components $components: branding"; }
done

# The same project behind the installed stub, the i686 product.
cp "$setup" "$work/VorlixToolSetup-x86_64.exe"
(cd "$tree" && cpack) >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack with the installed stub"; }
cp "$setup" "$work/VorlixToolSetup-i686.exe"

export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
windows() { echo "Z:${1//\//\\}"; }

# What a program sees of the machine: HKLM\Software and the classes as
# regedit exports them, a line a key and a line a value behind its key, and
# the system folders' files; the system's own caches and random seed aside.
machine_state() {
    local root
    {
        for root in 'HKEY_LOCAL_MACHINE\Software' 'HKEY_CLASSES_ROOT'; do
            "$wine" regedit /E 'C:\export.reg' "$root" || fail "regedit /E $root"
            iconv -f UTF-16 -t UTF-8 "$WINEPREFIX/drive_c/export.reg" | tr -d '\r' |
                awk '/^\[/ { key = tolower($0); print key; next } /^$/ { next } { print key "|" $0 }'
            rm "$WINEPREFIX/drive_c/export.reg"
        done | grep -viE '^\[hkey_local_machine\\software\\(microsoft\\cryptography|microsoft\\windows\\currentversion\\explorer|wine)[]\\]'
        find "$WINEPREFIX/drive_c/windows/system32" "$WINEPREFIX/drive_c/windows/syswow64" -maxdepth 1 -type f 2>/dev/null
    } | LC_ALL=C sort
}

# Installs one setup unattended in a copy of a template prefix: the files,
# the program group's shortcut, the product key and the file type, no
# failure reported, and nothing else added or changed on the machine.
install_under_wine() {
    local setup=$1 template=$2 host=$3 folder link line code
    [ -d "$template" ] || fail "no template prefix $template (scripts/make-prefix.sh)"
    cp -a "$template" "$work/prefix-wine"
    export WINEPREFIX=$work/prefix-wine
    machine_state >"$work/before"
    "$wine" "$host" --timeout 120 "$(windows "$setup")" >"$work/host.log" 2>&1 ||
        { cat "$work/host.log"; fail "the setup did not complete under Wine"; }
    tr -d '\r' <"$work/host.log"
    while read -r code line; do
        if [[ $code == 0x* ]] && (( (code >> 8 & 255) == 1 )); then
            fail "the setup reported a failure: $code $line"
        fi
    done < <(tr -d '\r' <"$work/host.log")
    # The folder as the setup names it (C:\Program Files\Vorlix Tool\ or its x86 twin).
    folder=$(tr -d '\r' <"$work/host.log" | sed -n 's/^0x50001 Output folder: //p')
    [ -n "$folder" ] || fail "no output folder reported"
    local unix_folder=$WINEPREFIX/drive_c/$(echo "${folder#C:\\}" | tr '\\' /)
    cmp "$unix_folder/bin/vxtool.exe" "$here/cpack_project/vxtool.exe" || fail "bin\\vxtool.exe"
    cmp "$unix_folder/doc/ReadMe.txt" "$here/cpack_project/ReadMe.txt" || fail "doc\\ReadMe.txt"
    [ -f "$unix_folder/Uninstall.exe" ] || fail "no Uninstall.exe"
    link='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Vorlix Tool\Vorlix Tool.lnk'
    "$wine" "$x64/bin/showlink.exe" "$link" >"$work/link.log" 2>&1 || { cat "$work/link.log"; fail "no shortcut $link"; }
    tr -d '\r' <"$work/link.log"
    grep -qF "target:  ${folder}bin\\vxtool.exe" "$work/link.log" || fail "the shortcut's target"
    machine_state >"$work/after"
    # Added: the product's two keys, its ProgID and extension; removed: nothing.
    LC_ALL=C comm -13 "$work/before" "$work/after" | grep -viE '^\[[^]]*\\(vorlixtool|vorlix\.tool|\.vxt)[]\\]' &&
        fail "the install added what its package does not name (above)"
    LC_ALL=C comm -23 "$work/before" "$work/after" | grep . && fail "the install changed what is not its own (above)"
    echo "the install added $(LC_ALL=C comm -13 "$work/before" "$work/after" | wc -l) keys and values, all its own"
    grep -qiF '[hkey_classes_root\.vxt]|@="Vorlix.Tool"' "$work/after" || fail "no file type .vxt"
    # The product key, in the 32-bit view for the i686 product.
    grep -qiE '^\[hkey_local_machine\\software\\(wow6432node\\)?vorlixtool\]$' "$work/after" || fail "no product key"
    /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work/prefix-wine"
}

install_under_wine "$work/VorlixToolSetup-x86_64.exe" "$template" "$x64/bin/setuphost.exe"
echo "ok: x86_64 under 64-bit Wine"
install_under_wine "$work/VorlixToolSetup-i686.exe" "${WINE_WOW64_PREFIX:-$here/../../build/wineprefix-wow64}" \
    "$i686/bin/setuphost.exe"
echo "ok: i686 as a 32-bit program on 64-bit Windows"
