#!/bin/bash
# Installs what building and testing need, from Debian's packages; skips what is there.
# The signing tests keep a key on a SoftHSM token (softhsm2, opensc's
# pkcs11-tool, OpenSSL's pkcs11 engine for osslsigncode) and answer time-stamp
# requests with openssl ts behind a small python3 server. The winget manifests
# are checked against winget's JSON schemas with python3-yaml and python3-jsonschema.
# 32-bit Wine needs the i386 architecture and a qemu user-mode emulator new
# enough to honour MAP_FIXED_NOREPLACE (8 or later; bookworm's own 7.2 makes
# every Wine process spin and fail), taken from the release's backports suite.
# Wine's own fonts give the dialogs their face; the layout tests lay the
# wizard out again in two other faces, Liberation Sans and DejaVu Sans.
set -eu
packages=(cmake make ninja-build g++ clang libclang-rt-14-dev libfuzzer-14-dev zlib1g-dev libdeflate-dev libssl-dev nlohmann-json3-dev googletest libgtest-dev
          g++-mingw-w64-i686 g++-mingw-w64-x86-64 libz-mingw-w64-dev liblzma-dev linux-source-6.12
          wine64 wine32:i386 fonts-wine fonts-liberation fonts-dejavu-core xvfb imagemagick osslsigncode openssl scdoc man-db jq lintian python3-debian
          softhsm2 opensc libengine-pkcs11-openssl python3 python3-yaml python3-jsonschema "$@")
SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo
codename=$(. /etc/os-release && echo "$VERSION_CODENAME")
backports=$codename-backports
update=

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    echo "deps: adding the i386 architecture"
    $SUDO dpkg --add-architecture i386
    update=1
fi

# The backports suite from the same archive the machine's Debian sources name.
if ! grep -rqsw -- "$backports" /etc/apt/sources.list /etc/apt/sources.list.d/; then
    archive=$(awk -v suite="$codename" '
        /^URIs:/ { uris = $2 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) { print uris; exit } }
        /^deb / { for (i = 2; i < NF; i++) if ($i ~ /:\/\// && $(i + 1) == suite) { print $i; exit } }' \
        /etc/apt/sources.list.d/debian.sources /etc/apt/sources.list 2>/dev/null || true)
    if [ -z "$archive" ]; then
        echo "deps: no apt source for $codename to take the archive from" >&2
        exit 1
    fi
    echo "deps: adding the apt source $backports"
    printf 'Types: deb\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        "$archive" "$backports" | $SUDO tee /etc/apt/sources.list.d/backports.sources >/dev/null
    update=1
fi

missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
qemu=$(dpkg-query -W -f='${Status} ${Version}' qemu-user 2>/dev/null | sed -n 's/^install ok installed //p')
if [ -n "$qemu" ] && dpkg --compare-versions "$qemu" ge 1:8; then qemu=; else qemu=qemu-user; fi

if [ ${#missing[@]} -gt 0 ] || [ -n "$qemu" ]; then
    update=1
fi
if [ -n "$update" ]; then
    $SUDO apt-get update -q
fi
if [ ${#missing[@]} -gt 0 ]; then
    echo "deps: installing ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
if [ -n "$qemu" ]; then
    echo "deps: installing qemu-user from $backports"
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends -t "$backports" qemu-user
fi
