#!/bin/bash
# Makes the template Wine prefix that every test run copies (once per build tree).
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-$top/build/wineprefix-template}
if [ -f "$prefix/system.reg" ]; then
    exit 0
fi
rm -rf "$prefix"
mkdir -p "$(dirname "$prefix")"
export WINEPREFIX=$prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
echo "make-prefix: creating $prefix"
/usr/lib/wine/wine64 wineboot -i >/dev/null 2>&1
/usr/lib/wine/wineserver -w
# Wine links the user's Desktop, Documents and the like to the real home
# folder; tests create and delete files there, so give them folders of their own.
for link in "$prefix"/drive_c/users/*/*; do
    if [ -L "$link" ]; then
        rm "$link"
        mkdir "$link"
    fi
done
