#!/bin/sh
# Imaging a loop device with `zelm-fat32 image` against `dd bs=4M` of the same device, in one
# run:
#
#   bench/image/run_image_bench.sh [BUILD_DIR] [RUNS] [GIB]
#
# Makes a file of GIB GiB (default 2) in WORK (default a new folder under /var/tmp): its first
# three quarters random bytes, the last quarter zeros (a stick that is mostly full), attaches
# it read-only to a free loop device with direct I/O to the file (a stick has no page cache of
# its own), then per run, rotating which goes first: `dd if=DEV of=OUT bs=4M`, `dd ... bs=4M
# conv=fsync` and `zelm-fat32 image DEV --out OUT` (4 MiB blocks read while the one before is
# written, holes for zeros, the map saved after an fsync of the image at the end, so the
# imager's time includes getting the image onto the disk; plain dd stops once its last block
# is in the page cache). Before each run the device's buffers are flushed and the last output
# is removed. Prints each run with its peak resident memory, the medians and the ratio of the
# speeds imager/dd; a second, smaller device shows the imager's memory does not grow with
# the disk. Needs root (losetup); detaches its own devices.
set -eu

build=${1:-build}
runs=${2:-5}
gib=${3:-2}
tool=$(cd "$build" && pwd)/app/zelm-fat32
[ -x "$tool" ] || { echo "no $tool; build first" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "needs root for losetup" >&2; exit 1; }
export LC_ALL=C
work=${WORK:-$(mktemp -d "${TMPDIR:-/var/tmp}/zelm-image-bench.XXXXXX")}
mkdir -p "$work"
devs=
cleanup() {
    for d in $devs; do losetup -d "$d"; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

make_disk() {  # FILE MIB
    head -c $(($2 * 3 / 4))M /dev/urandom >"$1"
    truncate -s "$2M" "$1"
    d=$(losetup -f --show -r --direct-io=on "$1")
    devs="$devs $d"
    echo "$d"
}

# Wall seconds and peak resident KiB of one command.
measure() {
    /usr/bin/time -f "%e %M" -o "$work/time" "$@" >/dev/null 2>"$work/stderr" ||
        { cat "$work/stderr" >&2; exit 1; }
    cat "$work/time"
}

dev=$(make_disk "$work/disk.bin" $((gib * 1024)))
bytes=$(blockdev --getsize64 "$dev")
echo "device $dev, $bytes bytes, direct I/O to the file: $(cat /sys/block/${dev#/dev/}/loop/dio)"

one() {  # dd|ddsync|zelm DEV -> "seconds MiB/s peakKiB"
    rm -f "$work/out.img" "$work/out.img.map"
    sync
    blockdev --flushbufs "$2"
    if [ "$1" = dd ]; then
        r=$(measure dd if="$2" of="$work/out.img" bs=4M status=none)
    elif [ "$1" = ddsync ]; then
        r=$(measure dd if="$2" of="$work/out.img" bs=4M conv=fsync status=none)
    else
        r=$(measure "$tool" image "$2" --out "$work/out.img")
    fi
    b=$(blockdev --getsize64 "$2")
    echo "$r" | awk -v b="$b" '{ printf "%.3f %.1f %d\n", $1, b / 1048576 / $1, $2 }'
}

: >"$work/dd"; : >"$work/ddsync"; : >"$work/zelm"
i=1
while [ "$i" -le "$runs" ]; do
    case $((i % 3)) in
        1) d=$(one dd "$dev"); s=$(one ddsync "$dev"); z=$(one zelm "$dev") ;;
        2) z=$(one zelm "$dev"); d=$(one dd "$dev"); s=$(one ddsync "$dev") ;;
        *) s=$(one ddsync "$dev"); z=$(one zelm "$dev"); d=$(one dd "$dev") ;;
    esac
    echo "$d" >>"$work/dd"; echo "$s" >>"$work/ddsync"; echo "$z" >>"$work/zelm"
    set -- $d; dd_line="dd $2 MiB/s ($1 s, peak $3 KiB)"
    set -- $s; sync_line="dd conv=fsync $2 MiB/s ($1 s)"
    set -- $z; echo "run $i: $dd_line  $sync_line  imager $2 MiB/s ($1 s, peak $3 KiB)"
    i=$((i + 1))
done
rm -f "$work/out.img" "$work/out.img.map"
one zelm "$dev" >/dev/null
cmp -s "$work/out.img" "$work/disk.bin" || { echo "the image differs from the disk" >&2; exit 1; }
median() { sort -n -k"$2" "$1" | awk -v k="$2" '{ a[NR] = $k } END { print a[int((NR + 1) / 2)] }'; }
dm=$(median "$work/dd" 2); sm=$(median "$work/ddsync" 2); zm=$(median "$work/zelm" 2)
echo "median: dd $dm MiB/s, dd conv=fsync $sm MiB/s, imager $zm MiB/s"
echo "ratio imager/dd $(echo "$zm $dm" | awk '{ printf "%.2f", $1 / $2 }'), imager/dd conv=fsync $(echo "$zm $sm" | awk '{ printf "%.2f", $1 / $2 }')"
echo "peak memory (median): dd $(median "$work/dd" 3) KiB, imager $(median "$work/zelm" 3) KiB"
du -k "$work/out.img" | awk '{ print "image allocated: " $1 " KiB (sparse where the disk reads zeros)" }'

small=$(make_disk "$work/small.bin" 256)
set -- $(one zelm "$small")
echo "imager on a 256 MiB device: peak $3 KiB (memory flat in the disk's size)"
