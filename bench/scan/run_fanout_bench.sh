#!/bin/sh
# Times `zelm-fat32 scan` over fan-out volumes (many folders whose chains run into one
# shared chain, bench/scan/make_fanout_image.py) of growing size, to show that time and
# memory follow the volume, not folders x shared clusters.
#   run_fanout_bench.sh [-b BUILD_DIR] [-w WORK_DIR] [-r RUNS] [-n "N1 N2 ..."] [-o OLD_CLI]
# Each N makes a volume of N folders and a shared chain of min(N, 4000) clusters (a folder
# holds at most 2 MiB, 4096 clusters of 512 bytes) on N x 40 KiB (at least 40 MiB). -o times another zelm-fat32 (for example one built from an older
# commit) on the same images of up to 250 folders (a per-folder walk needs gigabytes above).
# Prints a Markdown table. Needs python3, /usr/bin/time, mkfs.fat and mtools.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
work=$root/build-bench-fanout
runs=5
sizes="250 1000 2000 4000 8000"
old=""
while getopts b:w:r:n:o: opt; do
    case $opt in
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    r) runs=$OPTARG ;;
    n) sizes=$OPTARG ;;
    o) old=$OPTARG ;;
    *) exit 2 ;;
    esac
done
export LC_ALL=C MTOOLS_SKIP_CHECK=1
cli=$build/app/zelm-fat32
[ -x "$cli" ] || { echo "no $cli: build the zelm-fat32 target first (or pass -b)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install -y time)" >&2; exit 1; }
mkdir -p "$work"

# Median wall seconds and peak resident KiB of RUNS scans of an image by a binary.
measure() {
    : >"$work/runs.txt"
    i=0
    while [ "$i" -lt "$runs" ]; do
        /usr/bin/time -f "%e %M" -o "$work/time.txt" "$1" scan "$2" >"$work/rows.tsv"
        cat "$work/time.txt" >>"$work/runs.txt"
        i=$((i + 1))
    done
    python3 -c '
import statistics, sys
rows = [l.split() for l in open(sys.argv[1]) if l.strip()]
print(f"{statistics.median(float(r[0]) for r in rows):.3f} {max(int(r[1]) for r in rows) / 1024:.1f}")
' "$work/runs.txt"
}

echo "| folders | shared clusters | volume | FAT | rows | rows if read per folder | median wall | peak memory |"
echo "|---|---|---|---|---|---|---|---|"
for n in $sizes; do
    shared=$n
    [ "$shared" -le 4000 ] || shared=4000
    image=$work/fanout_${n}_$shared.img
    mib=$((n * 40 / 1024))
    [ "$mib" -ge 40 ] || mib=40
    if [ ! -f "$image" ] || [ ! -f "$image.json" ]; then
        python3 "$here/make_fanout_image.py" --out "$image" --folders "$n" --shared "$shared" \
            --size-mib "$mib" >"$image.json"
        fsck.fat -n "$image" >"$work/fsck.txt" 2>&1 || true  # cross-links are the point
    fi
    json() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$image.json" "$1"; }
    set -- $(measure "$cli" "$image")
    rows=$(wc -l <"$work/rows.tsv")
    [ "$rows" -eq "$(json expected_rows)" ] || { echo "scan gave $rows rows, expected $(json expected_rows)" >&2; exit 1; }
    echo "| $n | $shared | $mib MiB | $(($(json fat_bytes) / 1024)) KiB | $rows | $(json rows_if_read_per_folder) | $1 s | $2 MiB |"
    if [ -n "$old" ] && [ "$n" -le 250 ]; then
        set -- $(measure "$old" "$image")
        echo "| $n (other binary) | $shared | $mib MiB | | $(wc -l <"$work/rows.tsv") | | $1 s | $2 MiB |"
    fi
done
