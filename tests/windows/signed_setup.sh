#!/bin/bash
# A setup file signed as a vendor signs a release, with a throw-away
# certificate made here in a PKCS#12 file whose password osslsigncode reads
# from a file, time-stamped by an authority of its own on the loopback
# address: mksetup.exe builds it, osslsigncode signs and verifies it, the
# time stamp included, and refuses it once one byte of the payload is
# changed. The SignedSetup cases then install it under Wine, unattended and
# through the wizard, and check the uninstaller it writes; osslsigncode reads
# that uninstaller last.
#   signed_setup.sh BIN-FOLDER TEST-PROGRAM
set -eu -o pipefail
tests=$(cd "$(dirname "$0")/.." && pwd)
bin=$1
program=$2
work=$(mktemp -d /tmp/signed-setup.XXXXXX)
fail() { echo "FAIL: $*"; exit 1; }
windows() { echo "Z:${1//\//\\}"; }
. "$tests/native/signing.sh"
trap 'stop_timestamp_server; rm -rf "$work"' EXIT
make_signing_material
start_timestamp_server

# The test product: a real program, a text, and data larger than the reader's blocks.
mkdir -p "$work/product/Docs" "$work/out"
cp "$bin/showlink.exe" "$work/product/vxclass.exe"
printf 'read me\r\n' >"$work/product/ReadMe.txt"
# A finite input, so that no broken pipe hides a failing openssl.
head -c 300001 /dev/zero >"$work/zeros.bin"
openssl enc -aes-128-ctr -K 000102030405060708090a0b0c0d0e0f -iv 00000000000000000000000000000000 \
    -in "$work/zeros.bin" -out "$work/product/Docs/data.bin" >"$work/openssl.log" 2>&1 ||
    { cat "$work/openssl.log"; fail "openssl enc"; }
[ "$(stat -c %s "$work/product/Docs/data.bin")" = 300001 ] || fail "data.bin is not 300001 bytes"
cat >"$work/product.ini" <<'INI'
[Product]
ProductName=Vorlix Test
ProductVersion=2.1.7
FolderName=Vorlix Test Folder
DisplayName=Vorlix Test 2.1
MainExe=vxclass.exe
Readme=ReadMe.txt
ProductId={0D9E2B71-4C3A-4F6E-8B15-7A2C9E4D1F33}
[Files]
product\vxclass.exe=
product\ReadMe.txt=
product\Docs=Docs
INI
"$tests/wine-run.sh" "$bin/mksetup.exe" build "$(windows "$work/product.ini")" --stub "$(windows "$bin/stub.exe")" \
    -o "$(windows "$work/unsigned.exe")" --quiet || fail "mksetup.exe build"

osslsigncode sign -pkcs12 "$work/signing.p12" -readpass "$work/password.txt" -ts "$timestamp_url" \
    -n "Vorlix Test" -i https://vorlix.example/test -h sha256 \
    -in "$work/unsigned.exe" -out "$work/signed.exe" >"$work/sign.log" 2>&1 || { cat "$work/sign.log"; fail "sign"; }
check_signature "$work/signed.exe" "Vorlix Test" https://vorlix.example/test timestamped
echo "signed setup verifies, time stamp included: $(grep -c '^Signature verification: ok' "$work/osslsigncode.log") signature"

# One byte in the middle of the payload changed.
stub=$(stat -c %s "$bin/stub.exe")
size=$(stat -c %s "$work/unsigned.exe")
offset=$((stub + (size - stub) / 2))
cp "$work/signed.exe" "$work/tampered.exe"
byte=$(od -An -tu1 -j "$offset" -N1 "$work/tampered.exe" | tr -d ' ')
printf "\\$(printf %03o $((byte ^ 1)))" | dd of="$work/tampered.exe" bs=1 seek="$offset" conv=notrunc status=none
if osslsigncode verify -CAfile "$work/cert.pem" -TSA-CAfile "$work/tsa-cert.pem" "$work/tampered.exe" \
    >"$work/tampered.log" 2>&1; then
    cat "$work/tampered.log"
    fail "a setup with a changed payload byte verifies"
fi
grep -q "Calculated message digest.*MISMATCH" "$work/tampered.log" ||
    { cat "$work/tampered.log"; fail "no digest mismatch reported"; }
echo "changed payload byte at offset $offset: verification fails"

export SIGNED_SETUP=$(windows "$work/signed.exe") SIGNED_PRODUCT=$(windows "$work/product")
export SIGNED_OUT=$(windows "$work/out")
"$tests/wine-run.sh" "$program" --gtest_filter='SignedSetup.*' || fail "SignedSetup cases"

# The uninstaller the signed setup wrote, as the signing tool sees it.
[ -f "$work/out/Uninstall.exe" ] || fail "no uninstaller copied out"
osslsigncode verify "$work/out/Uninstall.exe" >"$work/uninstaller.log" 2>&1 || true
cat "$work/uninstaller.log"
grep -q "No signature found" "$work/uninstaller.log" || fail "the uninstaller is taken for signed"
if grep -q -E "Warning|Corrupt" "$work/uninstaller.log"; then
    fail "the uninstaller's header is malformed"
fi
# Newer versions print one "PE checksum" line when it is right, older ones
# the current and the calculated value either way.
grep -q "PE checksum" "$work/uninstaller.log" || fail "no checksum shown"
current=$(sed -n 's/^Current PE checksum *: *\([0-9A-F]*\).*/\1/p' "$work/uninstaller.log")
calculated=$(sed -n 's/^Calculated PE checksum *: *\([0-9A-F]*\).*/\1/p' "$work/uninstaller.log")
[ "$current" = "$calculated" ] || fail "the uninstaller's checksum $current is not the file's $calculated"
echo "ok"
