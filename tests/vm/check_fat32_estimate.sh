#!/usr/bin/env bash
# On a real kernel: vfat writes files on a FAT32 stick (formatted on the host), one of them
# fragmented around a live file, deletes them, and writes a new file into the freed clusters.
# `scan --estimate` of the stick must give each deleted file the estimate its clusters have
# in the FAT as the host reads it from the image afterwards (raw FAT entries, mshowfat for
# the new file's chain), and `restore` must give the intact ones byte for byte, the
# overwritten and partly overwritten ones as incomplete, never as complete. One of the
# deleted files has an Arabic long name, listed and restored under it; a deleted empty file
# (no cluster) is not listed. A second stick in the guest is not touched.
set -euo pipefail
. "$(dirname "$0")/vm_lib.sh"
cli=$ZELM_BUILD_DIR/app/zelm-fat32
[ -x "$cli" ] || { echo "FAIL: $cli is not built"; exit 1; }
for t in mshowfat mcopy mtype minfo od cmp; do
    command -v "$t" >/dev/null || { echo "$t is not installed"; exit 77; }
done
vm_copy_libs "$cli"
work=$(vm_workdir)
stick=$work/stick.img
other=$work/other.img
# 512-byte clusters keep the stick small (FAT32 needs 65525 clusters) and the files tiny.
truncate -s 36M "$stick"
mkfs.fat -F 32 -s 1 -n ZELMEST "$stick" >/dev/null
# mtools takes every cluster but the 64 after the root folder (writing 35 MB in the guest
# would cost seconds of emulation): the guest's files go into those, in order.
export MTOOLS_SKIP_CHECK=1
head -c $((64 * 512)) /dev/zero | mcopy -i "$stick" - ::PAD.BIN
head -c $(($(minfo -i "$stick" | sed -n 's/.*free clusters=//p') * 512)) /dev/zero |
    mcopy -i "$stick" - ::FILL.BIN
mcopy -o -i "$stick" /dev/null ::PAD.BIN
truncate -s 4M "$other"
mkfs.fat -n OTHER "$other" >/dev/null
mcopy -i "$other" "$0" ::CHECK.SH
other_before=$(sha256sum <"$other")
arabic='تقرير الرحلة الأولى.txt'
{
    vm_guest_prelude
    echo "cli='$cli' arabic='$arabic' size=$(stat -c %s "$stick")"
    cat <<'GUEST'
export MTOOLS_SKIP_CHECK=1
dev=$(stick_dev 1)
[ "$(blockdev --getsize64 "$dev")" = "$size" ] || { echo "FAIL: $dev is not the stick"; exit 1; }
mkdir -p /mnt/stick
mount -t vfat "$dev" /mnt/stick
cd /mnt/stick
put() { head -c "$2" /dev/urandom >"$1"; }
mkdir D
put T1.BIN 2048
put L.BIN 1024
put T2.BIN 2048
put D/REUSED.BIN 4096
put D/INTACT.BIN 3000
put D/EMPTY.DAT 0
put "D/$arabic" 700
# The rest of the stick full: the next allocation wraps to the lowest free cluster.
dd if=/dev/zero of=TOPUP.BIN bs=512 2>/dev/null || true
# Two holes with L.BIN between them; SPLIT.BIN takes both.
truncate -s 512 T1.BIN
truncate -s 512 T2.BIN
put D/SPLIT.BIN 2900
# What was written, for the host to compare with (few processes: each costs under emulation).
echo WRITTEN
tar -cf - D | base64
echo END
# The chains as they are on the stick: mtools reads it unmounted. The kernel keeps its
# next free cluster in FSInfo across the remount.
cd /
umount /mnt/stick
for f in D/REUSED.BIN D/INTACT.BIN D/SPLIT.BIN; do
    echo "CHAIN	$f	$(mshowfat -i "$dev" "::$f" | sed 's/^[^<]*//')"
done
echo "CHAIN	D/$arabic	$(mshowfat -i "$dev" '::D/*.txt' | sed 's/^[^<]*//')"
mount -t vfat "$dev" /mnt/stick
cd /mnt/stick
rm D/*
# Allocation goes on after SPLIT.BIN's last cluster: into REUSED.BIN's.
put NEW.BIN 2560
sync
cd /
umount /mnt/stick
"$cli" scan "$dev" --estimate >/tmp/rows
sed 's/^/SCAN	/' /tmp/rows
"$cli" restore "$dev" --out /tmp/out </tmp/rows >/tmp/restored
sed 's/^/RESTORE	/' /tmp/restored
echo RESTORED
tar -C /tmp/out -cf - . | base64
echo END
echo GUEST-OK
GUEST
} >"$work/guest.sh"
rc=0
out=$(vm_run --stick "$stick" --stick "$other" --script "$work/guest.sh") || rc=$?
echo "$out"
[ "$rc" = 0 ] || { echo "FAIL: the guest side failed (exit $rc)"; exit 1; }
grep -qx GUEST-OK <<<"$out" || { echo "FAIL: the guest did not finish"; exit 1; }
fail() { echo "FAIL: $*"; exit 1; }
field() { grep "^$1	" <<<"$out" | awk -F'\t' -v k="$2" -v n="$3" '$2 == k { print $n }'; }
unpack() {
    mkdir "$2"
    sed -n "/^$1\$/,/^END\$/p" <<<"$out" | sed '1d;$d' | base64 -d | tar -xf - -C "$2"
}
unpack WRITTEN "$work/written"
unpack RESTORED "$work/restored"
mtype -i "$stick" ::NEW.BIN >"$work/new.bin"
sha() { sha256sum <"$1" | cut -d' ' -f1; }

# The FAT as the kernel left it, read from the image: entry N at reserved * bps + 4 N.
u() { od -An -t "u$1" -j "$2" -N "$1" "$stick" | tr -d ' '; }
bps=$(u 2 11)
csize=$((bps * $(u 1 13)))
mapfile -t fat < <(od -An -v -t u4 -w4 -j $(($(u 2 14) * bps)) -N $(($(u 4 36) * bps)) "$stick")
# The estimate under the contiguous assumption: every cluster of the run free is intact.
expected() {
    local first=$1 size=$2 i n
    [ "$size" = 0 ] && { echo empty; return; }
    [ "$first" -ge 2 ] && [ $((fat[first] & 0x0FFFFFFF)) = 0 ] || { echo overwritten; return; }
    n=$(((size + csize - 1) / csize))
    for ((i = 1; i < n; i++)); do
        if [ $((first + i)) -ge "${#fat[@]}" ] || [ $((fat[first + i] & 0x0FFFFFFF)) != 0 ]; then
            echo partial
            return
        fi
    done
    echo intact
}
in_chain() { # CLUSTER CHAIN: is the cluster in a chain written as <a-b><c>...
    local run
    for run in $(tr '<>' ' ' <<<"$2"); do
        [ "$1" -ge "${run%-*}" ] && [ "$1" -le "${run#*-}" ] && return 0
    done
    return 1
}

new_chain=$(mshowfat -i "$stick" ::NEW.BIN | sed 's/^[^<]*//')
l_chain=$(mshowfat -i "$stick" ::L.BIN | sed 's/^[^<]*//')
rows=$(grep '^SCAN	' <<<"$out" | cut -f2-)
[ "$(wc -l <<<"$rows")" = 4 ] || fail "scan gave other than four rows: $rows"
# The kernel gives an empty file no cluster: its deleted entry holds nothing to restore.
! cut -f2 <<<"$rows" | grep -qx '?MPTY.DAT' || fail "the deleted empty file is listed"
restored=$(grep '^RESTORE	' <<<"$out" | cut -f2-)
while IFS=$'\t' read -r name want chain_should; do
    file=D/$name
    size=$(stat -c %s "$work/written/$file")
    chain=$(field CHAIN "$file" 3)
    first=0
    [ -n "$chain" ] && { first=${chain#<}; first=${first%%[->]*}; }
    got=$(expected "$first" "$size")
    # What the scenario must have produced on the kernel, before judging the program.
    [ "$got" = "$want" ] || fail "$file: the FAT gives $got (chain $chain), the scenario meant $want"
    case "$chain_should" in
        one) [ "$(grep -o '<' <<<"$chain" | wc -l)" = 1 ] || fail "$file is fragmented: $chain" ;;
        split)
            # The run from the first cluster on crosses L.BIN, right after the first hole.
            next=${chain%%>*}
            next=$((${next#*-} + 1))
            [ "$(grep -o '<' <<<"$chain" | wc -l)" = 2 ] && in_chain "$next" "$l_chain" &&
                [ "$next" -lt $((first + (size + csize - 1) / csize)) ] ||
                fail "$file ($chain) does not lie around L.BIN ($l_chain)"
            ;;
        new) in_chain "$first" "$new_chain" || fail "$file's first cluster $first is not NEW.BIN's ($new_chain)" ;;
    esac
    listed=$name
    [ "$name" = "$arabic" ] || listed=\?${name:1}
    row=$(awk -F'\t' -v n="$listed" '$2 == n' <<<"$rows")
    [ -n "$row" ] || fail "no scan row named $listed: $rows"
    IFS=$'\t' read -r _ _ _ rsize _ _ est <<<"$row"
    [ "$rsize" = "$size" ] || fail "$listed: size $rsize, written $size"
    [ "$est" = "$got" ] || fail "$listed: scan --estimate says $est, the FAT says $got"
    echo "ok: $listed is $got, as the FAT says (chain ${chain:-none})"
    n=$(awk -F'\t' -v n="$listed" '$2 == n { print NR }' <<<"$rows")
    IFS=$'\t' read -r path status _ <<<"$(sed -n "${n}p" <<<"$restored")"
    back=$work/restored/${path#/tmp/out/}
    [ -f "$back" ] || fail "$listed: restore gave no file: $path"
    case "$got" in
        intact)
            [ "$status" = complete ] || fail "$listed: restore says $status"
            [ "$(sha "$back")" = "$(sha "$work/written/$file")" ] || fail "$listed: restored bytes differ"
            echo "ok: $listed restored complete, sha256 equal to what was written"
            ;;
        *)
            [ "$status" = incomplete ] || fail "$listed: restore says $status, not incomplete"
            [ "$(sha "$back")" != "$(sha "$work/written/$file")" ] || fail "$listed: bytes unchanged"
            echo "ok: $listed restored as incomplete"
            ;;
    esac
    case "$got" in
        overwritten)
            # NEW.BIN's bytes, then the free tail of the file's own.
            cmp -s -n 2560 "$back" "$work/new.bin" && cmp -s -i 2560 "$back" "$work/written/$file" ||
                fail "$listed: the restored bytes are not NEW.BIN's then its own"
            echo "ok: what came back for $listed is NEW.BIN's bytes, then its own free tail"
            ;;
        partial)
            # Its own bytes as far as its first hole goes.
            run=${chain%%>*}
            cmp -s -n $(((${run#*-} - first + 1) * csize)) "$back" "$work/written/$file" ||
                fail "$listed: the restored bytes do not begin with its own"
            echo "ok: what came back for $listed begins with its own bytes"
            ;;
    esac
done <<EOF
REUSED.BIN	overwritten	new
INTACT.BIN	intact	one
$arabic	intact	one
SPLIT.BIN	partial	split
EOF
grep -qx 'restored: 4, incomplete: 2, errors: 0' <<<"$restored" || fail "restore summary: $restored"
# The image file read on the host gives the rows the guest read from the device.
[ "$("$cli" scan "$stick" --estimate)" = "$rows" ] || fail "the image's scan differs from the device's"
echo "ok: the image's scan equals the device's"
[ "$(sha256sum <"$other")" = "$other_before" ] || fail "the other stick changed"
echo "ok: the other stick is unchanged"
