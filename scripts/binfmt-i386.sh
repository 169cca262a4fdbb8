#!/bin/bash
# Hands every 32-bit x86 program the kernel is asked to start to qemu's
# user-mode emulator: this kernel does not run them itself, and 32-bit Wine
# (the product's platform) consists of such programs. Needs root.
# Registered again unless the entry is this one and younger than the
# emulator's file: the F flag opens the emulator once, at registration, so an
# entry would otherwise keep an emulator since replaced.
set -eu
binfmt=/proc/sys/fs/binfmt_misc
# The name qemu's "-binfmt-P" link carries tells it that the kernel passes the
# program's own argv[0] (flag P), so arguments arrive unshifted.
interpreter=/usr/libexec/qemu-binfmt/i386-binfmt-P
magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
SUDO=; [ "$(id -u)" -eq 0 ] || SUDO=sudo

if [ ! -x "$interpreter" ]; then
    echo "binfmt-i386: $interpreter is missing (scripts/deps.sh installs qemu-user)" >&2
    exit 1
fi
entry=$binfmt/qemu-i386
hex() { printf "$1" | od -An -tx1 | tr -d ' \n'; }
if [ -e "$entry" ] && [ "$(sed -n 1p "$entry")" = enabled ] &&
    grep -qx "interpreter $interpreter" "$entry" && grep -qx 'flags: POF' "$entry" &&
    grep -qx "magic $(hex "$magic")" "$entry" && grep -qx "mask $(hex "$mask")" "$entry" &&
    [ "$(stat -c %Y "$entry")" -ge "$(stat -L -c %Z "$interpreter")" ]; then
    exit 0
fi
if [ ! -e "$binfmt/register" ]; then
    $SUDO mount -t binfmt_misc binfmt_misc "$binfmt"
fi
if [ -e "$entry" ]; then
    printf '%s' -1 | $SUDO tee "$entry" >/dev/null
fi
# printf, not echo: the kernel decodes the \x escapes, the shell must not.
printf '%s' ":qemu-i386:M::$magic:$mask:$interpreter:OPF" | $SUDO tee "$binfmt/register" >/dev/null
