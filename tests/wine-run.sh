#!/bin/bash
# Runs one Windows program under Wine in a fresh copy of a template prefix, so
# every test program starts with a clean registry and clean disks.
# The template (WINE_TEMPLATE_PREFIX, made by scripts/make-prefix.sh) is the
# platform: a 64-bit Windows, one with its 32-bit side (WoW64) or a 32-bit
# Windows; it names its own loader, since a 32-bit Windows has no wine64.
# The menu builder is off: it would write desktop entries into the real home.
set -u
here=$(cd "$(dirname "$0")" && pwd)
template=${WINE_TEMPLATE_PREFIX:-$here/../build/wineprefix-template}
if [ ! -f "$template/system.reg" ]; then
    echo "wine-run: no template prefix at $template (run scripts/make-prefix.sh)" >&2
    exit 125
fi
loader=/usr/lib/wine/wine64
grep -q '^#arch=win32' "$template/system.reg" && loader=/usr/lib/wine/wine
scratch=$(mktemp -d /tmp/wine-test.XXXXXX)
cp -a "$template" "$scratch/prefix"
# The disk-full tests' small drive, when their wrapper mounted one, is D:.
if [ -n "${INSTALL_SMALL_DRIVE:-}" ]; then
    ln -sfn "$INSTALL_SMALL_DRIVE" "$scratch/prefix/dosdevices/d:"
fi
export WINEPREFIX=$scratch/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
"$loader" "$@"
rc=$?
/usr/lib/wine/wineserver -k 2>/dev/null
rm -rf "$scratch"
exit $rc
