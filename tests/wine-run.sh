#!/bin/bash
# Runs one Windows program under 64-bit Wine in a fresh copy of the template
# prefix, so every test program starts with a clean registry and clean disks.
# The menu builder is off: it would write desktop entries into the real home.
set -u
here=$(cd "$(dirname "$0")" && pwd)
template=${WINE_TEMPLATE_PREFIX:-$here/../build/wineprefix-template}
if [ ! -d "$template" ]; then
    echo "wine-run: no template prefix at $template (run scripts/make-prefix.sh)" >&2
    exit 125
fi
scratch=$(mktemp -d /tmp/wine-test.XXXXXX)
cp -a "$template" "$scratch/prefix"
# The disk-full tests' small drive, when their wrapper mounted one, is D:.
if [ -n "${INSTALL_SMALL_DRIVE:-}" ]; then
    ln -sfn "$INSTALL_SMALL_DRIVE" "$scratch/prefix/dosdevices/d:"
fi
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
/usr/lib/wine/wine64 "$@"
rc=$?
/usr/lib/wine/wineserver -k 2>/dev/null
rm -rf "$scratch"
exit $rc
