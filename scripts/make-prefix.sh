#!/bin/bash
# Makes a template Wine prefix that every test run copies (once per build tree).
#   scripts/make-prefix.sh [KIND] [DIR]
#   win64  64-bit Windows, for the x86_64 build (default; build/wineprefix-template)
#   wow64  64-bit Windows with its 32-bit side, where the i686 build runs as a
#          32-bit program does on 64-bit Windows (build/wineprefix-wow64)
#   win32  32-bit Windows (build/wineprefix-win32)
# The last two need 32-bit programs to start (scripts/binfmt-i386.sh): wine64
# gives a prefix its 32-bit side only when it can run the 32-bit loader.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
kind=win64
case ${1:-} in
    win64 | wow64 | win32) kind=$1; shift ;;
esac
case $kind in
    win64) prefix=${1:-$top/build/wineprefix-template} ;;
    wow64) prefix=${1:-$top/build/wineprefix-wow64} ;;
    win32) prefix=${1:-$top/build/wineprefix-win32} ;;
esac
marker=$prefix/system.reg
[ "$kind" = wow64 ] && marker=$prefix/drive_c/windows/syswow64
# Wine's own fonts (fonts-wine) stand in for the system's, "MS Sans Serif" and
# Tahoma among them. Debian's Wine 8 does not read them where the package puts
# them, and a prefix without them lays dialogs out in whatever face fontconfig
# offers; so every prefix gets them in its Fonts folder, an older one too.
wine_fonts=/usr/share/wine/fonts
install_wine_fonts() {
    if [ ! -e "$wine_fonts/sserife.fon" ]; then
        echo "make-prefix: no Wine fonts in $wine_fonts (package fonts-wine)" >&2
        exit 1
    fi
    mkdir -p "$prefix/drive_c/windows/Fonts"
    cp -n "$wine_fonts"/* "$prefix/drive_c/windows/Fonts/"
}
# Kept unless Wine was installed or upgraded since: a prefix of an older Wine
# would be updated again in every test's copy of it.
loaders=(/usr/lib/wine/wine64 /usr/lib/wine/wine)
[ "$kind" = win32 ] && loaders=(/usr/lib/wine/wine)
if [ -e "$marker" ]; then
    made=$(stat -c %Y "$marker")
    outdated=
    for loader in "${loaders[@]}"; do
        [ ! -e "$loader" ] || [ "$(stat -L -c %Z "$loader")" -le "$made" ] || outdated=1
    done
    if [ -z "$outdated" ]; then
        install_wine_fonts
        exit 0
    fi
    echo "make-prefix: $prefix is older than Wine"
fi
if [ "$kind" != win64 ] && [ "$(cat /proc/sys/fs/binfmt_misc/qemu-i386 2>/dev/null | head -1)" != enabled ]; then
    echo "make-prefix: 32-bit programs cannot start; run scripts/binfmt-i386.sh first" >&2
    exit 1
fi
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
echo "make-prefix: creating $prefix ($kind)"
if [ "$kind" = win32 ]; then
    WINEARCH=win32 /usr/lib/wine/wine wineboot -i >/dev/null 2>&1
else
    /usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
fi
/usr/lib/wine/wineserver -w
if [ ! -e "$marker" ]; then
    echo "make-prefix: wineboot left no $marker" >&2
    exit 1
fi
install_wine_fonts
# Wine links the user's Desktop, Documents and the like to the real home
# folder; tests create and delete files there, so give them folders of their own.
for link in "$prefix"/drive_c/users/*/*; do
    if [ -L "$link" ]; then
        rm "$link"
        mkdir "$link"
    fi
done
