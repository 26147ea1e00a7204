#!/bin/sh
# Throughput of the contiguous restore of deleted FAT32 files, against dd reading the
# same bytes.
#
#   bench/restore/run_restore_bench.sh [BUILD_DIR] [RUNS]
#
# Builds a sparse FAT32 image (4 KiB clusters) holding 1.25 GiB of deleted files, then per
# run: `zelm-fat32 scan IMG | zelm-fat32 restore IMG --out DIR` against
# `dd if=IMG bs=1M` over the deleted files' byte range to /dev/null, and dd copying the
# same bytes into a file in DIR, once in 1 MiB blocks (the restore reads runs of clusters
# and writes blocks of up to 1 MiB) and once in cluster-size blocks. Prints each run, the
# medians, the restore's peak memory, its system calls per file (strace -c) and the
# machine. Caches are not dropped: the image stays in the page cache, so all runs are warm;
# `sync` before each timed step keeps the write-back of one step out of the next. The cold
# figures come from bench/cold/run_cold_bench.sh -k restore.
# WORK (environment) chooses the scratch folder; it needs about 2.6 GiB of free space.
# Then runs run_camera_restore_bench.sh (SKIP_CAMERA=1 leaves it out).
set -eu

build=${1:-build}
runs=${2:-7}
tool=$(cd "$build" && pwd)/app/zelm-fat32
[ -x "$tool" ] || { echo "no $tool; build the zelm-fat32 target first" >&2; exit 1; }
for t in mkfs.fat mcopy mdel /usr/bin/time dd; do
    command -v "$t" >/dev/null || { echo "missing $t" >&2; exit 1; }
done

export LC_ALL=C MTOOLS_SKIP_CHECK=1
work=${WORK:-$(mktemp -d "${TMPDIR:-/var/tmp}/zelm-restore-bench.XXXXXX")}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT INT TERM
img=$work/stick.img
out=$work/out

# Four 256 MiB files and 256 photos of 1 MiB, all deleted.
echo "building image in $work ..." >&2
mkfs.fat -C -F 32 -S 512 -s 8 "$img" $((1600 * 1024)) >/dev/null
head -c $((256 * 1024 * 1024)) /dev/urandom >"$work/big.bin"
mmd -i "$img" ::/VIDEO ::/DCIM
for n in 1 2 3 4; do
    mcopy -i "$img" "$work/big.bin" "::/VIDEO/CLIP$n.MP4"
done
head -c $((1024 * 1024)) "$work/big.bin" >"$work/photo.jpg"
n=1
while [ $n -le 256 ]; do
    set -- "$@" "::/DCIM/IMG_$(printf %04d $n).JPG"
    n=$((n + 1))
done
shift $(( $# - 256 ))
mcopy -i "$img" "$work/photo.jpg" "$@" 2>/dev/null || {
    # Older mtools take one target per call.
    for dest in "$@"; do mcopy -i "$img" "$work/photo.jpg" "$dest"; done
}
rm -f "$work/big.bin" "$work/photo.jpg"
mdel -i "$img" "::/VIDEO/CLIP*.MP4" "::/DCIM/IMG_*.JPG"

rows=$("$tool" scan "$img")
count=$(printf '%s\n' "$rows" | grep -c .)
bytes=$(printf '%s\n' "$rows" | awk -F'\t' '{ s += $4 } END { printf "%.0f", s }')
# The deleted files lie contiguously from the first one's cluster: dd reads that range.
first=$(printf '%s\n' "$rows" | sed -n 's/.*|cluster=\([0-9]*\)|.*/\1/p' | sort -n | head -n1)
geo=$(printf '%s\n' "$rows" | head -n1 | sed 's/.*|bps=\([0-9]*\)|spc=\([0-9]*\)|reserved=\([0-9]*\)|nfats=\([0-9]*\)|spf=\([0-9]*\).*/\1 \2 \3 \4 \5/')
set -- $geo
cluster=$(( $1 * $2 ))
skip=$(( ($3 + $4 * $5) * $1 + (first - 2) * cluster ))
echo "deleted rows: $count, bytes: $bytes, first data byte: $skip" >&2
sha_before=$(sha256sum "$img" | cut -d' ' -f1)

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
mibs() { awk -v n="$bytes" -v t="$1" 'BEGIN { printf "%.0f", n / 1048576 / t }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

results=$work/results
: >"$results"
i=1
while [ "$i" -le "$runs" ]; do
    rm -rf "$out"
    sync
    t0=$(now)
    "$tool" scan "$img" | /usr/bin/time -v -o "$work/restore.time" "$tool" restore "$img" --out "$out" >"$work/restore.out"
    t1=$(now)
    summary=$(tail -n1 "$work/restore.out")
    [ "$summary" = "restored: $count, incomplete: 0, errors: 0" ] || { echo "unexpected: $summary" >&2; exit 1; }
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/restore.time")
    rm -rf "$out"

    sync
    t2=$(now)
    dd if="$img" of=/dev/null bs=1M iflag=skip_bytes,count_bytes skip="$skip" count="$bytes" 2>/dev/null
    t3=$(now)
    mkdir -p "$out"
    sync
    t4=$(now)
    dd if="$img" of="$out/copy.bin" bs=1M iflag=skip_bytes,count_bytes skip="$skip" count="$bytes" 2>/dev/null
    t5=$(now)
    rm -f "$out/copy.bin"
    sync
    t6=$(now)
    dd if="$img" of="$out/copy.bin" bs="$cluster" iflag=skip_bytes,count_bytes skip="$skip" count="$bytes" 2>/dev/null
    t7=$(now)
    rm -rf "$out"
    sync

    restore_s=$(secs "$t0" "$t1")
    read_s=$(secs "$t2" "$t3")
    copy_s=$(secs "$t4" "$t5")
    small_s=$(secs "$t6" "$t7")
    echo "$restore_s $read_s $copy_s $rss $small_s" >>"$results"
    echo "run $i: restore ${restore_s}s ($(mibs "$restore_s") MiB/s, peak ${rss} KiB)," \
         "dd read ${read_s}s ($(mibs "$read_s") MiB/s), dd copy 1M ${copy_s}s" \
         "($(mibs "$copy_s") MiB/s), dd copy ${cluster} ${small_s}s ($(mibs "$small_s") MiB/s)"
    i=$((i + 1))
done

[ "$(sha256sum "$img" | cut -d' ' -f1)" = "$sha_before" ] || { echo "image changed" >&2; exit 1; }

m_restore=$(cut -d' ' -f1 "$results" | median)
m_read=$(cut -d' ' -f2 "$results" | median)
m_copy=$(cut -d' ' -f3 "$results" | median)
r_read=$(awk '{ print $2 / $1 }' "$results" | median)
r_copy=$(awk '{ print $3 / $1 }' "$results" | median)
m_small=$(cut -d' ' -f5 "$results" | median)
r_small=$(awk '{ print $5 / $1 }' "$results" | median)
peak=$(cut -d' ' -f4 "$results" | sort -n | tail -n1)
echo "files: $count deleted, $bytes bytes; runs: $runs, warm page cache"
echo "median restore (scan | restore): ${m_restore}s, $(mibs "$m_restore") MiB/s"
echo "median dd read to /dev/null:    ${m_read}s, $(mibs "$m_read") MiB/s"
echo "median dd copy, 1 MiB blocks:    ${m_copy}s, $(mibs "$m_copy") MiB/s"
echo "median dd copy, $cluster-byte blocks: ${m_small}s, $(mibs "$m_small") MiB/s"
echo "median throughput ratio restore/dd-read: $r_read, restore/dd-copy-1M: $r_copy," \
     "restore/dd-copy-$cluster: $r_small"
echo "restore peak resident memory: $peak KiB"
echo "machine: nproc $(nproc), $(lscpu | sed -n 's/^Model name: *//p' | head -n1)," \
     "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory," \
     "$(uname -sr)"

if command -v strace >/dev/null; then
    echo "system calls of the restore (strace -f -c), per restored file:"
    sh "$(dirname "$0")/run_restore_syscalls.sh" "$build" "$img"
fi

# The same restore over a camera card's many repeated names, against tsk_recover.
[ "${SKIP_CAMERA:-0}" = 1 ] || sh "$(dirname "$0")/run_camera_restore_bench.sh" "$build" "$runs"
