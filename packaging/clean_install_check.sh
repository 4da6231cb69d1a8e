#!/bin/sh
# Installs a built kavri package into a clean Debian 12 (a minimal debootstrap chroot), runs it
# from an empty folder there and removes it again. Needs root, debootstrap and Debian's package
# archive; not part of CI.
#   sudo sh packaging/clean_install_check.sh build-package/kavri_VERSION_ARCH.deb [CHROOT_DIR]
# CHROOT_DIR (default /tmp/kavri-chroot) is made on the first run and reused after it.
set -eu

deb=$(readlink -f "$1")
root=${2:-/tmp/kavri-chroot}
say() { echo "clean_install_check.sh: $*" >&2; }

if [ ! -x "$root/usr/bin/apt-get" ]; then
  say "making a minimal Debian 12 in $root"
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"
mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
mkdir -p "$root/dev/pts"
mountpoint -q "$root/dev/pts" || mount --bind /dev/pts "$root/dev/pts"
trap 'umount "$root/dev/pts" "$root/proc" 2>/dev/null || true' EXIT
cp "$deb" "$root/tmp/kavri.deb"

chroot "$root" sh -eu <<'IN'
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq /tmp/kavri.deb >/dev/null
rm -rf /tmp/empty && mkdir /tmp/empty && cd /tmp/empty
kavri --version
printf ' ORG 100H\r\nLOOP DJNZ LOOP\r\n' >p.msa
kavri asm --labels p.msa
printf ':0201000010FEEF\r\n:00000001FF\r\n' >want.A01
cmp p.A01 want.A01
printf ' ORG 100H\r\n LDX\r\n' >e.msa
if kavri asm e.msa 2>err.txt; then exit 1; fi
grep -q '^e.msa:2: error: Ist. code$' err.txt
test -f /usr/share/man/man1/kavri.1.gz && test -f /usr/share/doc/kavri/copyright
IN
say "installed, ran kavri --version and kavri asm from an empty folder"

if command -v tmux >/dev/null 2>&1; then
  # The program itself on an 80 x 25 screen, started in the empty folder: its first screen.
  tmux -L kavri-clean kill-server 2>/dev/null || true
  tmux -L kavri-clean new-session -d -x 80 -y 25 \
    "chroot '$root' env TERM=tmux-256color LANG=C.UTF-8 sh -c 'cd /tmp/empty && kavri'"
  sleep 2
  screen=$(tmux -L kavri-clean capture-pane -p)
  tmux -L kavri-clean send-keys M-x
  sleep 1
  tmux -L kavri-clean kill-server 2>/dev/null || true
  echo "$screen" | grep -q "NONAME.MSA" || { say "the program's screen did not show:"; echo "$screen"; exit 1; }
  say "the program started in the empty folder and showed its screen"
fi

chroot "$root" sh -c 'DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq kavri >/dev/null && ! test -e /usr/bin/kavri'
say "removed again; $deb installs and runs on a clean Debian 12"
