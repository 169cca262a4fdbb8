#!/bin/bash
# The main job on a fresh machine: install the dependencies, build, pack the
# demo product with its component modules behind the product's stub (i686),
# install it unattended under Wine through setuphost in a fresh 64-bit prefix,
# where it runs as a 32-bit program does on 64-bit Windows, and show what landed.
#   DEMO_SKIP_BUILD=1  use the builds already in build/ (or NATIVE_BUILD / WINDOWS_BUILD;
#                      WINDOWS_BUILD=build/x86_64 installs the 64-bit build instead)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
native=${NATIVE_BUILD:-$top/build/native}
windows=${WINDOWS_BUILD:-$top/build/i686}
demo=$top/build/demo

step() { printf '\n== %s\n' "$*"; }

if [ -z "${DEMO_SKIP_BUILD:-}" ]; then
    step "dependencies (scripts/deps.sh)"
    scripts/deps.sh
    step "build: Linux tools, 64-bit and 32-bit Windows (scripts/build.sh)"
    scripts/build.sh
fi
# A 32-bit program on 64-bit Windows sees the x86 Program Files, a system folder
# redirected to syswow64 and the 32-bit view of the registry (Wow6432Node).
pe_offset=$(od -An -tu4 -j60 -N4 "$windows/bin/stub.exe" | tr -d ' ')
if [ "$(od -An -tx2 -j$((pe_offset + 4)) -N2 "$windows/bin/stub.exe" | tr -d ' ')" = 014c ]; then
    build="i686 (the product)"
    kind=wow64
    program_files="Program Files (x86)"
    system_folder=syswow64
    view='\Wow6432Node'
else
    build="x86_64 (the test vehicle)"
    kind=win64
    program_files="Program Files"
    system_folder=system32
    view=
fi
template=$top/build/wineprefix-$kind
[ "$kind" = win64 ] && template=$top/build/wineprefix-template
step "build used: $build, ${windows#"$top"/}"

step "32-bit programs through qemu (scripts/binfmt-i386.sh)"
scripts/binfmt-i386.sh
step "template Wine prefix (scripts/make-prefix.sh $kind)"
scripts/make-prefix.sh "$kind" "$template"

step "stage examples/demo with the component modules and companion programs"
rm -rf "$demo"
mkdir -p "$demo"
cp -r examples/demo "$demo/stage"
# The modules [Components] registers and the programs [FileTypes] opens; the
# manifest packs the folder's contents.
mkdir -p "$demo/stage/product/modules"
for file in qedit.dll vxproxy.ocx vximage.dll vxgrabber.ax vxprinst.dll vxplayer.exe vxboard.exe vxpolledit.exe; do
    cp "$windows/bin/$file" "$demo/stage/product/modules/"
    echo "  $file"
done

step "pack with mksetup behind the $build stub"
setup=$demo/VorlixClassroomSetup.exe
"$native/bin/mksetup" build "$demo/stage/demo.ini" --stub "$windows/bin/stub.exe" -o "$setup"

step "fresh Wine prefix $demo/prefix"
cp -a "$template" "$demo/prefix"
export WINEPREFIX=$demo/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
wine=/usr/lib/wine/wine64
trap '/usr/lib/wine/wineserver -k 2>/dev/null || true' EXIT
drive=$WINEPREFIX/drive_c
# A real system has a Quick Launch folder; a new prefix has none.
mkdir -p "$drive/users/$(id -un)/AppData/Roaming/Microsoft/Internet Explorer/Quick Launch"

step "install unattended: setuphost $(basename "$setup")  (every host message, as it arrives)"
windows_path() { echo "Z:$1" | tr / '\\'; }
set +e
"$wine" "$windows/bin/setuphost.exe" --timeout 300 "$(windows_path "$setup")"
status=$?
set -e
echo "setuphost exit code: $status (0 = Completed)"

product="$drive/$program_files/Vorlix Classroom"
step "files in C:\\$program_files\\Vorlix Classroom (Uninstall.exe is hidden)"
(cd "$product" && find . -type f -printf '%10s  %P\n' | sort -k2)
"$wine" cmd /c attrib "C:\\$program_files\\Vorlix Classroom\\Uninstall.exe" 2>/dev/null | tr -d '\r' || true

step "modules placed in the system folder, C:\\windows\\$system_folder"
for file in vxproxy.ocx vximage.dll vxgrabber.ax qedit.dll; do
    printf '%10s  %s\n' "$(stat -c %s "$drive/windows/$system_folder/$file")" "$file"
done

step "links, read back through the shell link object"
mapfile -t links < <(cd "$drive" && find ProgramData users -name '*.lnk' -newer "$setup" | sort)
args=()
for link in "${links[@]}"; do args+=("C:\\${link//\//\\}"); done
"$wine" "$windows/bin/showlink.exe" "${args[@]}" | tr -d '\r'

step "registry${view:+ (the 32-bit view: Wow6432Node; file types are shared by both views)}"
query() { echo "-- $1"; "$wine" reg query "$1" ${2:-} 2>/dev/null | tr -d '\r' | sed '/^$/d'; }
query "HKLM\\Software$view\\Vorlix Classroom"
query "HKLM\\Software$view\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorlix Classroom"
query "HKCR$view\\CLSID\\{C1F400A0-3F08-11D3-9F0B-006008039E37}" /s
query "HKCR$view\\CLSID\\{083863F1-70DE-11d0-BD40-00A0C911CE86}\\Instance\\{C1F400A0-3F08-11D3-9F0B-006008039E37}"
for type in .vxr .vxw .vot; do query "HKCR\\$type"; done
for progid in Vorlix_vxr Vorlix_vxw Vorlix_vote; do query "HKCR\\$progid" /s; done
echo "-- what the modules' own registration recorded (fixtures)"
query "HKLM\\Software$view\\Vorlix\\FixtureMarkers"

step "done: $build build, setup file $setup, prefix $WINEPREFIX"
exit $status
