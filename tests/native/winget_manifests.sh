#!/bin/bash
# mksetup winget on setups built behind both stubs: the three manifests, read
# with python3-yaml, pass winget's own JSON schemas (draft-07, with
# python3-jsonschema; CI keeps a copy of shared/ beside the clone, and a
# missing copy fails the test); their names are the community repository's;
# InstallerSha256 is sha256sum's; the switches and return codes are the
# stub's; the architecture is the stub's machine; and ProductCode and
# AppsAndFeaturesEntries are the installed-programs entry a real install of
# the x86_64 setup writes under 64-bit Wine. The product's texts are full of
# what YAML reads as syntax, and 8-bit. Option values and setups winget
# refuses: exit code, message, no manifest written.
#   winget_manifests.sh NATIVE-BUILD-TREE     WINGET_SCHEMAS: the schemas' folder
set -eu
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/../.." && pwd)
template=${WINE_TEMPLATE_PREFIX:-$top/build/wineprefix-template}
. "$here/installed_tree.sh" "$1" winget-manifests
cleanup() {
    [ ! -d "$work/wine" ] || WINEPREFIX=$work/wine /usr/lib/wine/wineserver -k 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
mksetup=$(cd "$1" && pwd)/bin/mksetup
# Beside the clone, or beside the main clone of a git worktree.
schemas=${WINGET_SCHEMAS:-$top/../shared/winget-schemas}
if [ ! -d "$schemas" ] && common=$(git -C "$top" rev-parse --path-format=absolute --git-common-dir 2>/dev/null); then
    [ -d "$common/../../shared/winget-schemas" ] && schemas=$common/../../shared/winget-schemas
fi
[ -f "$schemas/manifest.installer.1.12.0.json" ] || fail "winget's schemas are not at $schemas (set WINGET_SCHEMAS)"
[ -f "$x64/bin/setuphost.exe" ] || { echo "skipped: the x86_64 host is not built"; exit 77; }
grep -q '^#arch=win64' "$template/system.reg" 2>/dev/null ||
    { echo "skipped: no 64-bit template prefix at $template"; exit 77; }

# A product whose every text YAML would take for syntax unquoted: a leading
# dash, colons, quotes, hashes, braces, a version that reads as a number,
# Windows-1252 letters, a C1 control character, Comments too long for winget's
# ShortDescription. \xE9 is é.
mkdir -p "$work/product"
cp "$top/examples/demo/product/vxclass.exe" "$work/product/"
long_comments="Lessons: polls, boards & quizzes - \"live\" #1 {for} [every] class; 'quoted' | piped > more"
while [ ${#long_comments} -lt 300 ]; do long_comments="$long_comments, again: #more"; done
printf '%s\n' '[Product]' \
    "ProductName=- Vorlix: \"Q\" #1, 'Co' [caf$(printf '\xe9')] {x}" \
    'ProductVersion=2.0' \
    'Compression=zlib' \
    'FolderName=Vorlix Q' \
    'DisplayName=Vorlix "Q" 2.0: the #1' \
    "Publisher=Acme & Sons: \"T\$ools\", Inc. ?*" \
    'DisplayVersion=2.0 (build 7)' \
    'URLInfoAbout=https://vorlix.example/q?a=1&b=#x' \
    'HelpLink=call us' \
    "Comments=$long_comments $(printf '\x81') end" \
    'MainExe=vxclass.exe' \
    'ProductId={1C3E5A70-9B2D-4F6E-8A14-3D5B7C9E0F12}' \
    '[Files]' 'product\vxclass.exe=' >"$work/product.ini"
"$mksetup" build "$work/product.ini" --stub "$x64/bin/stub.exe" -o "$work/Setup-x64.exe" --quiet ||
    fail "build behind the x86_64 stub"
"$mksetup" build "$work/product.ini" --stub "$i686/bin/stub.exe" -o "$work/Setup-x86.exe" --quiet ||
    fail "build behind the i686 stub"
url='https://vorlix.example/dl/Setup.exe?v=2.0&x=#frag'

# Each case: setup, architecture, options, the identifier and licence expected.
cases=(
    "Setup-x64.exe|x64||AcmeSonsToolsInc.VorlixQ1Cocaféx|Proprietary"
    "Setup-x86.exe|x86|--id Vorlix.Q.Classroom --license MIT: see \"LICENSE\"|Vorlix.Q.Classroom|MIT: see \"LICENSE\""
)
for entry in "${cases[@]}"; do
    IFS='|' read -r setup architecture options id license <<<"$entry"
    out="$work/out $architecture/a/b"
    arguments=(--url "$url" -o "$out")
    case $options in
    --id*) arguments+=(--id "$id" --license "$license") ;;
    esac
    (cd "$work" && "$mksetup" winget "$setup" "${arguments[@]}") >"$work/winget.out" 2>&1 ||
        { cat "$work/winget.out"; fail "$setup: mksetup winget"; }
    printf '%s\n' "$out/$id.yaml" "$out/$id.locale.en-US.yaml" "$out/$id.installer.yaml" | diff - "$work/winget.out" ||
        fail "$setup: the files written, as named on stdout"
    [ "$(ls "$out" | wc -l)" = 3 ] || fail "$setup: more than the three manifests in $out"
    sha=$(sha256sum "$work/$setup" | cut -d' ' -f1)
    python3 - "$schemas" "$out" "$id" "$architecture" "$sha" "$url" "$license" "$long_comments" <<'PYTHON' ||
import json, sys, yaml, jsonschema
schemas, out, id, architecture, sha, url, license, comments = sys.argv[1:]
def load(kind, name):
    with open(f"{out}/{id}{name}", encoding="utf-8") as f:
        document = yaml.safe_load(f)
    with open(f"{schemas}/manifest.{kind}.1.12.0.json") as f:
        jsonschema.Draft7Validator(json.load(f)).validate(document)
    return document
version = load("version", ".yaml")
locale = load("defaultLocale", ".locale.en-US.yaml")
installer = load("installer", ".installer.yaml")
def same(what, got, want):
    if got != want:
        sys.exit(f"{what}: {got!r}, not {want!r}")
name = "- Vorlix: \"Q\" #1, 'Co' [caf\u00e9] {x}"
publisher = "Acme & Sons: \"T$ools\", Inc. ?*"
for kind, document in ("version", version), ("defaultLocale", locale), ("installer", installer):
    same(f"{kind} PackageIdentifier", document["PackageIdentifier"], id)
    same(f"{kind} PackageVersion", document["PackageVersion"], "2.0")
    same(f"{kind} ManifestType", document["ManifestType"], kind)
    same(f"{kind} ManifestVersion", document["ManifestVersion"], "1.12.0")
same("DefaultLocale", version["DefaultLocale"], "en-US")
same("PackageLocale", locale["PackageLocale"], "en-US")
same("PackageName", locale["PackageName"], name)
same("Publisher", locale["Publisher"], publisher)
same("License", locale["License"], license)
same("PackageUrl", locale["PackageUrl"], "https://vorlix.example/q?a=1&b=#x")
same("no PublisherSupportUrl for a HelpLink that is no address", "PublisherSupportUrl" in locale, False)
full = comments + " \u0081 end"
same("Description, the whole Comments", locale["Description"], full)
short = locale["ShortDescription"]
if len(short) > 256 or not short.endswith("...") or not full.startswith(short[:-3]) or full[len(short) - 3] != " ":
    sys.exit(f"ShortDescription is not Comments cut at a blank: {short!r}")
same("InstallerType", installer["InstallerType"], "exe")
same("Scope", installer["Scope"], "machine")
same("InstallModes", installer["InstallModes"], ["interactive", "silent", "silentWithProgress"])
same("InstallerSwitches", installer["InstallerSwitches"],
     {"Silent": "/S", "SilentWithProgress": "/PASSIVE", "InstallLocation": "/D=<INSTALLPATH>", "Log": "/LOG=<LOGPATH>"})
same("ExpectedReturnCodes", {c["InstallerReturnCode"]: c["ReturnResponse"] for c in installer["ExpectedReturnCodes"]},
     {1602: "cancelledByUser", 1639: "invalidParameter", 1633: "systemNotSupported", 112: "diskFull",
      32: "fileInUse", 1618: "installInProgress", 1638: "downgrade"})
same("ExpectedReturnCodes, each once", len(installer["ExpectedReturnCodes"]), 7)
same("no InstallerSuccessCodes: only 0 succeeds", "InstallerSuccessCodes" in installer, False)
same("UpgradeBehavior", installer["UpgradeBehavior"], "install")
same("ElevationRequirement", installer["ElevationRequirement"], "elevatesSelf")
same("Installers", installer["Installers"],
     [{"Architecture": architecture, "InstallerUrl": url, "InstallerSha256": sha}])
# What the registry check below compares, one line each.
entry = installer["AppsAndFeaturesEntries"]
same("one AppsAndFeaturesEntries", len(entry), 1)
with open(f"{out}/arp.txt", "w", encoding="utf-8") as f:
    for key in "ProductCode", "DisplayName", "Publisher", "DisplayVersion":
        f.write(f"{key}={entry[0][key]}\n")
same("ProductCode", installer["ProductCode"], entry[0]["ProductCode"])
PYTHON
        fail "$setup: the manifests (above)"
    echo "$setup: the manifests pass the schemas: $id, $architecture, $(grep -c . "$out/$id.installer.yaml") lines of installer"
done

# The installed-programs entry of a real install: setuphost installs the
# x86_64 setup under 64-bit Wine; its one new key under ...\Uninstall is the
# ProductCode, its values those of AppsAndFeaturesEntries.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" WINEPREFIX=$work/wine
wine=/usr/lib/wine/wine64
cp -a "$template" "$WINEPREFIX"
uninstall_key='HKEY_LOCAL_MACHINE\Software\Microsoft\Windows\CurrentVersion\Uninstall'
"$wine" "$x64/bin/setuphost.exe" --quiet --timeout 120 "Z:${work//\//\\}\\Setup-x64.exe" >"$work/host.log" 2>&1 ||
    { cat "$work/host.log"; fail "the setup did not complete under Wine"; }
"$wine" regedit /E 'C:\entry.reg' "$uninstall_key" || fail "regedit /E"
python3 - "$WINEPREFIX/drive_c/entry.reg" "$work/out x64/a/b/arp.txt" <<'PYTHON' || fail "the installed-programs entry (above)"
import re, sys
text = open(sys.argv[1], encoding="utf-16").read()
want = dict(line.rstrip("\n").split("=", 1) for line in open(sys.argv[2], encoding="utf-8"))
prefix = "[HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\"
keys, key = {}, None
for line in text.splitlines():
    if line.startswith(prefix):
        key = line[len(prefix):-1]
        keys[key] = {}
    elif key is not None and (m := re.match(r'^"((?:[^"\\]|\\.)*)"="((?:[^"\\]|\\.)*)"$', line)):
        unescape = lambda s: re.sub(r"\\(.)", r"\1", s)
        keys[key][unescape(m.group(1))] = unescape(m.group(2))
products = [k for k, values in keys.items() if "UninstallString" in values and "Uninstall.exe" in values["UninstallString"]]
if products != [want["ProductCode"]]:
    sys.exit(f"the entries the install wrote: {products!r}, the manifest's ProductCode {want['ProductCode']!r}")
values = keys[want["ProductCode"]]
for name in "DisplayName", "Publisher", "DisplayVersion":
    if values.get(name) != want[name]:
        sys.exit(f"{name}: the registry holds {values.get(name)!r}, the manifest {want[name]!r}")
print(f"the installed-programs entry is the manifest's: {want['ProductCode']!r}, {values['DisplayName']!r}")
PYTHON

# Refused: the exit code, a line saying why, and no manifest written.
# A byte in the middle of the packed file's stream changed.
cp "$work/Setup-x64.exe" "$work/Changed.exe"
"$mksetup" inspect "$work/Setup-x64.exe" --json >"$work/inspect.json"
middle=$(jq '.fileAreaOffset + 4 + 104 + (.files[0].compressedSize / 2 | floor)' "$work/inspect.json")
printf '\x5a' | dd of="$work/Changed.exe" bs=1 seek="$middle" conv=notrunc status=none
for key in Publisher Comments; do
    grep -av "^$key=" "$work/product.ini" >"$work/no-$key.ini"
    "$mksetup" build "$work/no-$key.ini" --stub "$x64/bin/stub.exe" -o "$work/No$key.exe" --quiet || fail "build without $key"
done
touch "$work/a-file"
refused=(
    "no --url|2|Setup-x64.exe|--url is required"
    "an address that is not http|2|Setup-x64.exe --url ftp://vorlix.example/Setup.exe|--url takes an http:// or https:// address"
    "an identifier of one part|2|Setup-x64.exe --url $url --id Vorlix|--id takes two to eight parts"
    "an identifier of nine parts|2|Setup-x64.exe --url $url --id Vorlix.Q_Classroom.A_B.c_d.e_f.g_h.i_j.k_l.m|--id takes two to eight parts"
    "a licence of two characters|2|Setup-x64.exe --url $url --license ab|--license takes a text of 3 to 512 characters"
    "an unknown option|2|Setup-x64.exe --url $url --scope user|winget: unexpected argument --scope, not an option of winget"
    "two setups|2|Setup-x64.exe Setup-x86.exe --url $url|winget: unexpected argument Setup-x86.exe"
    "a missing setup|1|Nothing.exe --url $url|cannot open Nothing.exe"
    "a setup changed after it was built|1|Changed.exe --url $url|Changed.exe: packed file vxclass.exe is damaged"
    "a setup without a Publisher|1|NoPublisher.exe --url $url|the setup has no Publisher, which winget needs: give it in its manifest's [Product]"
    "a setup without Comments|1|NoComments.exe --url $url|the setup has no Comments, which winget needs"
    "a stub without a package|1|$x64/bin/stub.exe --url $url|is a stub without a package"
    "a folder that cannot be made|3|Setup-x64.exe --url $url -o a-file/manifests|cannot make the folder a-file/manifests"
)
for entry in "${refused[@]}"; do
    IFS='|' read -r name code line expected <<<"$entry"
    read -r -a arguments <<<"$line"
    rm -rf "$work/refused"
    mkdir "$work/refused"
    status=0
    # A case's own -o comes after this one and wins.
    (cd "$work" && "$mksetup" winget -o refused "${arguments[@]}") >"$work/refused.out" 2>&1 || status=$?
    [ "$status" = "$code" ] || { cat "$work/refused.out"; fail "$name: exit $status, not $code"; }
    grep -qF -- "$expected" "$work/refused.out" || { cat "$work/refused.out"; fail "$name: no \"$expected\""; }
    [ -z "$(ls "$work/refused")" ] || fail "$name: a manifest was written: $(ls "$work/refused")"
    echo "refused, $name: exit $code, $(head -1 "$work/refused.out")"
done
echo "ok"
