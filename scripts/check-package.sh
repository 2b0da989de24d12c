#!/usr/bin/env bash
# Checks the Debian package against Debian's policy (lintian), then installs it into a fresh
# Debian 12 root and uses it there: telvane-cli convert, telvane-cli send through
# telvane-vmodem, telvane --help. Needs root (debootstrap, chroot, mounts) and Debian's package
# servers; takes some minutes.
#   scripts/check-package.sh [telvane_VERSION_ARCH.deb]   (default: the one cpack made in build/release)
# With DEBOOTSTRAP_TARBALL=FILE the downloaded base system is kept in FILE (made by the first
# run, unpacked by later ones), so that a repeated check downloads less.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
deb=${1:-}
if [[ -z $deb ]]; then
  (cd "$top/build/release" && cpack -G DEB >/dev/null)
  deb=$(ls -t "$top"/build/release/telvane_*.deb | head -1)
fi
deb=$(realpath "$deb")

# Debian's policy first: it needs no root and no download.
echo "check-package: lintian $(basename "$deb")"
lintian --fail-on error,warning "$deb"
mirror=${DEBIAN_MIRROR:-http://deb.debian.org/debian}
root=$(mktemp -d /tmp/telvane-check-XXXXXX)

cleanup() {
  for m in dev/pts dev proc; do mountpoint -q "$root/$m" && umount -l "$root/$m"; done
  # Never remove through a mount still there: that would be the host's /dev.
  if grep -q " $root/" /proc/mounts; then
    echo "check-package: $root still has mounts; left in place" >&2
    return
  fi
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT

echo "check-package: debootstrap bookworm into $root"
tarball=()
if [[ -n ${DEBOOTSTRAP_TARBALL:-} ]]; then
  tarball=(--unpack-tarball="$(realpath "$DEBOOTSTRAP_TARBALL")")
  if [[ ! -f $DEBOOTSTRAP_TARBALL ]]; then
    debootstrap --variant=minbase --make-tarball="$DEBOOTSTRAP_TARBALL" bookworm "$root" "$mirror" >"$root.log" 2>&1 \
      || { tail -20 "$root.log"; exit 1; }
    tarball=(--unpack-tarball="$(realpath "$DEBOOTSTRAP_TARBALL")")
  fi
fi
debootstrap --variant=minbase "${tarball[@]}" bookworm "$root" "$mirror" >"$root.log" 2>&1 \
  || { tail -20 "$root.log"; exit 1; }
rm -f "$root.log"
mount -t proc proc "$root/proc"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp "$deb" "$root/tmp/"
python3 "$top/resources/samples/make_samples.py" "$root/tmp/samples" >/dev/null

in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 "$@"; }

echo "check-package: apt install ./$(basename "$deb")"
in_root apt-get update -qq
in_root sh -c "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq ./tmp/$(basename "$deb") >/tmp/apt.log 2>&1" \
  || { tail -20 "$root/tmp/apt.log"; exit 1; }
echo "check-package: installed $(in_root dpkg-query -W -f='${Package} ${Version}' telvane)"

echo "check-package: telvane-cli convert"
in_root telvane-cli convert /tmp/samples/letter.bmp -o /tmp/letter.APF
in_root telvane-cli info /tmp/letter.APF | head -3

echo "check-package: telvane-cli send through telvane-vmodem"
in_root sh -c 'telvane-vmodem --link /tmp/modem --class 2 --speed 10 --calls 1 --tiff /tmp/rx.tif \
  --report /tmp/calls.json >/tmp/vmodem.log 2>&1 & 
  for i in $(seq 50); do [ -e /tmp/modem ] && break; sleep 0.1; done
  TELVANE_LOCK_DIR=/tmp telvane-cli send /tmp/letter.APF --device /tmp/modem --to 5551234 --json; rc=$?
  wait; cat /tmp/calls.json; exit $rc'

echo "check-package: telvane --help"
in_root telvane --help
in_root telvane-zh --help >/dev/null
echo "check-package: man pages and completion"
in_root ls /usr/share/man/man1/telvane-cli.1 /usr/share/man/man8/telvane-backend.8 \
  /usr/share/bash-completion/completions/telvane-cli /usr/lib/cups/backend/telvane /usr/share/ppd/telvane/telvane-fax.ppd
echo "check-package: all went well"
