#!/bin/bash
# Screenshots of every page of both wizards, for docs/screenshots: packs the
# demo product behind the x86_64 stub, runs it under Wine on an Xvfb display
# and lets wizard_screens walk the install and the uninstall, capturing the
# wizard at each page with ImageMagick's import. Once per screen resolution:
# 96 DPI into docs/screenshots, the others into docs/screenshots/DPI; at 96
# DPI also the Acme example (examples/acme, a vendor's [Branding] with its
# licence) as vendor-*.png.
#   scripts/screenshots.sh [DPI...]     (default: 96 144 192)
# Environment: NATIVE_BUILD, X64_BUILD (build folders, default build/native and
# build/x86_64), WINE_TEMPLATE_PREFIX, SCREEN_DISPLAY (an Xvfb display number
# to start; default: a free one from scripts/xvfb.sh).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
native=${NATIVE_BUILD:-$top/build/native}
x64=${X64_BUILD:-$top/build/x86_64}
template=${WINE_TEMPLATE_PREFIX:-$top/build/wineprefix-template}
[ $# -gt 0 ] || set -- 96 144 192

cmake --preset native -B "$native" >/dev/null
cmake --build "$native" -j2 --target mksetup
cmake --preset x86_64 -B "$x64" >/dev/null
cmake --build "$x64" -j2 --target stub wizard_screens fixtures

work=$(mktemp -d /tmp/screens.XXXXXX)
mkdir "$work/exchange"
# The demo product with a few hundred samples, so that each progress page
# stays up long enough to be captured with its log.
cp -r examples/demo/product "$work/product"
cp -r examples/demo/art "$work/art"
# The modules and programs the manifest registers, as scripts/demo.sh stages them.
mkdir "$work/product/modules"
for file in qedit.dll vxproxy.ocx vximage.dll vxgrabber.ax vxprinst.dll vxplayer.exe vxboard.exe vxpolledit.exe; do
    cp "$x64/bin/$file" "$work/product/modules/"
done
mkdir "$work/product/Samples"
for i in $(seq -w 1 600); do
    echo "Sample lesson $i of the demo product." >"$work/product/Samples/lesson$i.txt"
done
{ cat examples/demo/demo.ini; echo 'product\Samples=Samples'; } >"$work/screens.ini"
"$native/bin/mksetup" build "$work/screens.ini" --stub "$x64/bin/stub.exe" -o "$work/setup.exe"

if [ -n "${SCREEN_DISPLAY:-}" ]; then
    Xvfb ":$SCREEN_DISPLAY" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    export DISPLAY=":$SCREEN_DISPLAY"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$SCREEN_DISPLAY" ] && break; sleep 0.1; done
else
    source scripts/xvfb.sh
    xvfb_pid=
fi
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
cleanup() {
    [ -d "$work/prefix" ] && WINEPREFIX=$work/prefix /usr/lib/wine/wineserver -k 2>/dev/null || true
    [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
    rm -rf "$work"
}
trap cleanup EXIT

windows() { echo "Z:${1//\//\\}"; }

# Runs wizard_screens with its arguments and captures each page it asks for
# into $out.
capture() {
    /usr/lib/wine/wine64 "$x64/bin/wizard_screens.exe" "$@" &
    local driver=$! request name
    while kill -0 "$driver" 2>/dev/null; do
        for request in "$work"/exchange/*.request; do
            [ -e "$request" ] || continue
            name=$(basename "$request" .request)
            import -window root -crop "$(tr -d '\r\n' <"$request")" +repage "$out/$name.png"
            rm "$request"
            touch "$work/exchange/$name.done"
        done
        sleep 0.2
    done
    wait "$driver"
    rm -f "$work"/exchange/*
}

"$native/bin/mksetup" build examples/acme/acme.ini --stub "$x64/bin/stub.exe" -o "$work/vendor.exe" --quiet
for dpi in "$@"; do
    out=$top/docs/screenshots
    [ "$dpi" = 96 ] || out=$out/$dpi
    mkdir -p "$out"
    # A fresh prefix per resolution; Wine takes the screen's DPI from LogPixels
    # when a program starts.
    [ -d "$work/prefix" ] && { WINEPREFIX=$work/prefix /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work/prefix"; }
    cp -a "$template" "$work/prefix"
    export WINEPREFIX=$work/prefix
    /usr/lib/wine/wine64 reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null
    capture "$(windows "$work/setup.exe")" "$(windows "$work/exchange")" "Vorlix Classroom" "2.0"
    # A vendor's look beside the demo's, at the usual resolution: its
    # welcome, licence and finish pages.
    if [ "$dpi" = 96 ]; then
        capture --vendor "$(windows "$work/vendor.exe")" "$(windows "$work/exchange")" "Acme Paint" "3"
    fi
done
