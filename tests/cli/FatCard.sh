#!/bin/sh
# A card on FAT32 or exFAT, mounted for the test from an image file: the
# samples are copied onto it and mendora-cli repairs them there. Every copy
# must be byte for byte the copy the same repair makes on the ordinary file
# system, the lines and the exit status the same; a second run repairs
# nothing again and changes nothing; no hidden temporary (.mendora-*) and no
# empty claim of a name is left. The file system is always unmounted, and
# the loop device detached, also when a check fails.
#   FatCard.sh KIND MENDORA_CLI MENDORA_SAMPLES
# KIND is one of
#   fusefat     FAT32 through FUSE (fusefat), on the image file itself
#   exfat-fuse  exFAT through FUSE (mount.exfat-fuse), on a loop device: it
#               always mounts as a block device (fuseblk, "blkdev"), which a
#               plain image file is not ("Block device required")
#   vfat        FAT32 through the kernel's driver, on a loop device
#   exfat       exFAT through the kernel's driver, on a loop device
# Exits 77 (skipped), saying why, when this machine cannot mount it (no
# /dev/fuse, a program missing, no loop devices, no permission to mount, no
# such driver in the kernel). A driver that does not store a patched write
# where it was made (fusefat 0.1a's experimental write support, see below)
# must get the same copies all the same: Mendora puts each together in the
# system's temporary folder and writes it to the card in one ascending pass.
# After the file system is checked, it is mounted once more, and the copies
# compared again as that fresh mount reads them.
set -eu
kind=$1
cli=$2
samples=$3

skip() { echo "SKIP ($kind): $*"; exit 77; }
fail() { echo "FAIL ($kind): $*" >&2; exit 1; }
need() { command -v "$1" >/dev/null 2>&1 || skip "$1 is not installed${2:+ ($2)}"; }

case $kind in
  fusefat) fat=1; fuse=1; need fusefat "package fusefat" ;;
  exfat-fuse) fat=0; fuse=1; need mount.exfat-fuse "package exfat-fuse" ;;
  vfat) fat=1; fuse=0 ;;
  exfat) fat=0; fuse=0 ;;
  *) fail "unknown kind" ;;
esac
if [ "$fat" = 1 ]; then need mkfs.vfat "package dosfstools"; else need mkfs.exfat "package exfatprogs"; fi
if [ "$fuse" = 1 ]; then
  [ -c /dev/fuse ] || skip "/dev/fuse is missing"
  need fusermount3 "package fuse3"
else
  need umount
fi
need timeout
need mountpoint
need cmp

work=$(mktemp -d "${TMPDIR:-/tmp}/mendora-fat-card.XXXXXX")
mnt="$work/mnt"
loop=""
mkdir "$mnt" "$work/config"
# The counter of repaired files is not the user's.
export XDG_CONFIG_HOME="$work/config"

unmount() {
  if [ "$fuse" = 1 ]; then
    timeout 30 fusermount3 -u "$mnt" 2>/dev/null || timeout 30 fusermount3 -u -z "$mnt" 2>/dev/null
  else
    timeout 30 umount "$mnt" 2>/dev/null || timeout 30 umount -l "$mnt" 2>/dev/null
  fi
}
cleanup() {
  status=$?
  if mountpoint -q "$mnt" 2>/dev/null; then unmount || true; fi
  # A loop device still held by a closing FUSE daemon is detached when it
  # lets go (losetup marks it to clear itself).
  if [ -n "$loop" ]; then timeout 30 losetup -d "$loop" 2>/dev/null || true; fi
  # Never into a file system that is still mounted.
  if mountpoint -q "$mnt" 2>/dev/null; then
    echo "($kind) $mnt is still mounted; left in place" >&2
  else
    rm -rf "$work"
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' HUP INT TERM

# Waits until the command given succeeds, for at most 30 seconds.
wait_for() {
  tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ "$tries" -lt 300 ] || return 1
    sleep 0.1
  done
}

img="$work/card.img"
truncate -s 64M "$img"
if [ "$fat" = 1 ]; then
  mkfs.vfat -F 32 -n MENDORA "$img" >"$work/mkfs.out" 2>&1 || fail "mkfs.vfat: $(cat "$work/mkfs.out")"
else
  mkfs.exfat -L MENDORA "$img" >"$work/mkfs.out" 2>&1 || fail "mkfs.exfat: $(cat "$work/mkfs.out")"
fi
if [ "$kind" != fusefat ]; then
  command -v losetup >/dev/null 2>&1 || skip "losetup is not installed"
  loop=$(timeout 30 losetup --find --show "$img" 2>"$work/losetup.err") ||
    skip "no loop device for the image: $(cat "$work/losetup.err")"
fi
mount_card() { # the image on $mnt; false when it cannot be mounted
  case $kind in
    fusefat) set -- fusefat -o rw+ "$img" "$mnt" ;;
    exfat-fuse) set -- mount.exfat-fuse "$loop" "$mnt" ;;
    *) set -- mount -t "$kind" "$loop" "$mnt" ;;
  esac
  timeout 60 "$@" >"$work/mount.out" 2>&1 && wait_for mountpoint -q "$mnt"
}
mount_card || skip "cannot mount it: $(cat "$work/mount.out")"
echo "($kind) mounted: $(grep " $mnt " /proc/mounts || true)"

# Whether the driver stores a patch where it is written. A repair patches
# bytes it wrote a moment before, in the same opening of the file.
# fusefat's experimental write support ("rw+") puts a write that starts
# before the end of the write just before it, in the cluster where that one
# ended, at another offset. Mendora finds that out itself (once per folder,
# by the same pattern); here it only says which way the copies went.
need perl
patched() { # FILE: 2048 bytes, then two writes through one opening, the second one further back
  head -c 2048 /dev/zero | tr '\0' 'A' >"$1"
  perl -e 'open(my $f, "+<", $ARGV[0]) or die "$!\n";
           sysseek($f, 1000, 0) && syswrite($f, "XY") == 2 or die "$!\n";
           sysseek($f, 900, 0) && syswrite($f, "ZZZZ") == 4 or die "$!\n";
           close($f) or die "$!\n";' "$1"
}
patched "$work/patched"
patched "$mnt/patched" 2>"$work/patched.err" || fail "the patch test could not write: $(cat "$work/patched.err")"
misplaces=0
cmp -s "$work/patched" "$mnt/patched" || misplaces=1
rm "$mnt/patched"
# The same card on the ordinary file system and on the mounted one.
ref="$work/ref/card"
"$samples" "$ref" >/dev/null
"$samples" --card damaged 4 "$ref/DCIM/100MENDO" >/dev/null
cp -R "$ref" "$mnt/card"
card="$mnt/card"

run() { # FOLDER OUTPUT: the lines to OUTPUT; the exit status printed
  set +e
  "$cli" --quiet "$1" >"$2" 2>"$2.err"
  echo $?
  set -e
}
# The names under FOLDER, run logs left out, relative to it, sorted.
names() { (cd "$1" && find . ! -name 'Mendora_*.log' | LC_ALL=C sort); }

if [ "$misplaces" = 1 ]; then
  echo "($kind) the driver misplaces patched writes: each copy is put together in the temporary folder first"
fi
# The stages have no name: whatever the runs do, nothing of theirs may be
# seen in the temporary folder they use.
stage="$work/stage"
mkdir "$stage"
export TMPDIR="$stage"
ref_status=$(run "$ref" "$work/ref.out")
card_status=$(run "$card" "$work/card.out")
[ "$ref_status" = 0 ] || fail "the repair on the ordinary file system ended with $ref_status: $(cat "$work/ref.out.err")"
[ "$card_status" = "$ref_status" ] ||
  fail "exit status $card_status, not $ref_status: $(cat "$work/card.out" "$work/card.out.err")"
cmp -s "$work/ref.out" "$work/card.out" ||
  fail "other lines than on the ordinary file system: $(diff "$work/ref.out" "$work/card.out")"
[ "$(names "$card")" = "$(names "$ref")" ] ||
  fail "other files than on the ordinary file system:" $(names "$card")
copies=0
for copy in $(cd "$ref" && find . -name '*_recovered.*' | LC_ALL=C sort); do
  cmp "$ref/$copy" "$card/$copy" || fail "$copy differs from the same repair on the ordinary file system"
  copies=$((copies + 1))
done
[ "$copies" = 6 ] || fail "$copies repaired copies, not 6"
leftovers=$(find "$card" -name '.mendora-*' -o -type f -empty)
[ -z "$leftovers" ] || fail "left behind: $leftovers"

# fusefat cannot add to a file that it did not create in the same opening,
# so the second run must not add to the first one's run log, which is named
# after the second it started in.
first_log=$(cd "$card" && ls Mendora_*.log)
clock_moved() { [ "Mendora_$(date +%Y%m%d%H%M%S).log" != "$first_log" ]; }
wait_for clock_moved || fail "the clock does not move"
before=$(names "$card")
second_status=$(run "$card" "$work/second.out")
[ "$second_status" = 0 ] || fail "the second run ended with $second_status: $(cat "$work/second.out" "$work/second.out.err")"
grep -q "Recovered files :    0\." "$work/second.out" || fail "the second run repaired again: $(cat "$work/second.out")"
[ "$(grep -c 'Skipped. Already recovered as ' "$work/second.out")" = 6 ] ||
  fail "the second run did not find the 6 copies: $(cat "$work/second.out")"
[ "$(names "$card")" = "$before" ] || fail "the second run changed the card:" $(names "$card")
for copy in $(cd "$ref" && find . -name '*_recovered.*'); do
  cmp "$ref/$copy" "$card/$copy" || fail "$copy changed in the second run"
done
leftovers=$(find "$card" -name '.mendora-*' -o -type f -empty)
[ -z "$leftovers" ] || fail "left behind by the second run: $leftovers"
[ -z "$(ls -A "$stage")" ] || fail "left in the temporary folder:" $(ls -A "$stage")

# Unmounted here, so that a failing unmount fails the test (it still ends:
# every unmount is bounded, a lazy one follows).
unmounted() { ! mountpoint -q "$mnt"; }
detach() {
  if [ -n "$loop" ]; then
    timeout 30 losetup -d "$loop" || fail "the loop device could not be detached"
    loop=""
  fi
}
unmount || fail "it could not be unmounted"
wait_for unmounted || fail "it stays mounted"
detach
# The copies as a fresh mount reads them, from the image rather than from
# what the first mount kept in memory.
if [ "$kind" != fusefat ]; then
  loop=$(timeout 30 losetup --find --show "$img" 2>"$work/losetup.err") ||
    fail "no loop device for the image again: $(cat "$work/losetup.err")"
fi
mount_card || fail "it cannot be mounted again: $(cat "$work/mount.out")"
for copy in $(cd "$ref" && find . -name '*_recovered.*'); do
  cmp "$ref/$copy" "$card/$copy" || fail "$copy differs when the card is mounted again"
done
unmount || fail "it could not be unmounted again"
wait_for unmounted || fail "it stays mounted"
detach
# What the renames left is a sound file system.
if [ "$fat" = 1 ]; then fsck=fsck.vfat; else fsck=fsck.exfat; fi
if command -v "$fsck" >/dev/null 2>&1; then
  timeout 60 "$fsck" -n "$img" >"$work/fsck.out" 2>&1 ||
    fail "$fsck finds the file system damaged: $(cat "$work/fsck.out")"
fi
echo "($kind) $copies copies byte-identical to the ordinary file system's, on a fresh mount too; the second run repaired nothing"
