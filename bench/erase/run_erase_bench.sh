#!/bin/sh
# The secure-erase writer against dd on the same loop device, in one run:
#
#   bench/erase/run_erase_bench.sh [BUILD_DIR] [RUNS] [GIB]
#
# Makes a sparse file of GIB GiB (default 2) in WORK (default a new folder under /var/tmp),
# attaches it to a free loop device with direct I/O to the file (as a stick has no page
# cache of its own), then per run, alternating which goes first:
# `dd if=/dev/zero of=DEV bs=4M oflag=direct` and `zelm-erase-bench DEV` (the program's
# writer: 4 MiB O_DIRECT blocks, two in flight, and a final fdatasync). `sync` runs before each. Prints each
# run, the medians and the ratio writer/dd. Needs root (losetup); detaches its own device.
set -eu

build=${1:-build}
runs=${2:-5}
gib=${3:-2}
tool=$(cd "$build" && pwd)/bench/erase/zelm-erase-bench
[ -x "$tool" ] || { echo "no $tool; build the zelm-erase-bench target first" >&2; exit 1; }
[ "$(id -u)" = 0 ] || { echo "needs root for losetup" >&2; exit 1; }
export LC_ALL=C
work=${WORK:-$(mktemp -d "${TMPDIR:-/var/tmp}/zelm-erase-bench.XXXXXX")}
mkdir -p "$work"
img=$work/disk.img
dev=
cleanup() {
    [ -n "$dev" ] && losetup -d "$dev"
    rm -rf "$work"
}
trap cleanup EXIT INT TERM
truncate -s "${gib}G" "$img"  # a whole number of 4 MiB blocks, so dd ends at the end
dev=$(losetup -f --show --direct-io=on "$img")
bytes=$(blockdev --getsize64 "$dev")
echo "device $dev over $img, $bytes bytes, direct I/O to the file: $(cat /sys/block/${dev#/dev/}/loop/dio)" >&2

now() { date +%s.%N; }
dd_run() {
    sync
    t0=$(now)
    dd if=/dev/zero of="$dev" bs=4M oflag=direct status=none count=$((bytes / 4194304))
    t1=$(now)
    echo "$t1 $t0" | awk -v b="$bytes" '{ s = $1 - $2; printf "%.3f %.1f\n", s, b / 1048576 / s }'
}
writer_run() {
    sync
    "$tool" "$dev" | awk '{ printf "%.3f %.1f\n", $2, $3 }'
}

: >"$work/dd" ; : >"$work/writer"
i=1
while [ "$i" -le "$runs" ]; do
    if [ $((i % 2)) -eq 1 ]; then
        d=$(dd_run); w=$(writer_run)
    else
        w=$(writer_run); d=$(dd_run)
    fi
    echo "$d" >>"$work/dd"; echo "$w" >>"$work/writer"
    echo "run $i: dd ${d#* } MiB/s (${d% *} s)  writer ${w#* } MiB/s (${w% *} s)"
    i=$((i + 1))
done
median() { sort -n -k2 "$1" | awk '{ a[NR] = $2 } END { print a[int((NR + 1) / 2)] }'; }
md=$(median "$work/dd"); mw=$(median "$work/writer")
echo "median dd $md MiB/s, writer $mw MiB/s, ratio writer/dd $(echo "$mw $md" | awk '{ printf "%.2f", $1 / $2 }')"
echo "machine: $(nproc) CPUs, $(uname -r), $(df -T "$work" | awk 'NR == 2 { print $2 }') under $work"
