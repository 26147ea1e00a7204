#!/bin/sh
# Times `zelm-fat32 scan` over a large generated FAT32 image.
#   run_scan_bench.sh [-b BUILD_DIR] [-w WORK_DIR] [-r RUNS] [-m VOLUME_MIB] [-t TOP] [-s SUB]
#                     [-f FILES_PER_FOLDER] [-d DELETE_EVERY]
# Defaults: an 8 GiB sparse volume, 40 x 50 folders, 50 files each (102,050 files, 20,410
# deleted), 7 runs. Prints the figures as Markdown. Needs python3, /usr/bin/time, fsck.fat
# and mtools.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
work=$root/build-bench-scan
runs=7
mib=8192
top=40
sub=50
files=50
every=5
while getopts b:w:r:m:t:s:f:d: opt; do
    case $opt in
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    r) runs=$OPTARG ;;
    m) mib=$OPTARG ;;
    t) top=$OPTARG ;;
    s) sub=$OPTARG ;;
    f) files=$OPTARG ;;
    d) every=$OPTARG ;;
    *) exit 2 ;;
    esac
done
export LC_ALL=C MTOOLS_SKIP_CHECK=1
cli=$build/app/zelm-fat32
[ -x "$cli" ] || { echo "no $cli: build the zelm-fat32 target first (or pass -b)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "/usr/bin/time is missing (apt-get install -y time)" >&2; exit 1; }
mkdir -p "$work"
image=$work/scan_bench.img
summary=$work/summary.json

params="$mib $top $sub $files $every"
if [ ! -f "$image" ] || [ "$(cat "$work/params" 2>/dev/null)" != "$params" ]; then
    echo "generating $image ..." >&2
    python3 "$root/tests/fixtures/make_fat32_tree.py" --out "$image" --size-mib "$mib" \
        --top "$top" --sub "$sub" --files "$files" --delete-every "$every" >"$summary"
    echo "$params" >"$work/params"
    # The image must be a volume other tools accept.
    fsck.fat -n "$image" >"$work/fsck.txt" 2>&1 || { cat "$work/fsck.txt" >&2; exit 1; }
    mdir -i "$image" ::/D0000001/S0000002 >/dev/null
fi

json() { python3 -c "import json,sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])" "$summary" "$1"; }
expected=$(json deleted_rows)
metadata=$(json metadata_bytes)

# A cold-cache run first where the kernel lets us drop caches, then warm runs.
cold=""
if sync && echo 3 >/proc/sys/vm/drop_caches 2>/dev/null; then
    start=$(date +%s%N)
    "$cli" scan "$image" >"$work/rows.tsv"
    end=$(date +%s%N)
    cold=$(((end - start) / 1000)):us
fi
: >"$work/runs.txt"
i=0
while [ "$i" -lt "$runs" ]; do
    start=$(date +%s%N)
    /usr/bin/time -v "$cli" scan "$image" >"$work/rows.tsv" 2>"$work/time.txt"
    end=$(date +%s%N)
    wall=$(((end - start) / 1000)):us
    rss=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time.txt")
    echo "$wall $rss" >>"$work/runs.txt"
    i=$((i + 1))
done
rows=$(wc -l <"$work/rows.tsv")
[ "$rows" -eq "$expected" ] || { echo "scan gave $rows rows, expected $expected" >&2; exit 1; }

# What the process costs before it reads anything: the usage error path.
/usr/bin/time -v "$cli" scan >/dev/null 2>"$work/time_base.txt" || true
base=$(sed -n 's/.*Maximum resident set size (kbytes): //p' "$work/time_base.txt")

python3 - "$work/runs.txt" "$summary" "$rows" "$metadata" "$cold" "$base" <<'PY'
import json, statistics, sys
runs_file, summary_file, rows, metadata, cold, base_kb = sys.argv[1:7]
base_kb = int(base_kb)
def seconds(text):
    return int(text.split(":")[0]) / 1e6
walls, rss = [], []
for line in open(runs_file):
    w, r = line.split()
    walls.append(seconds(w))
    rss.append(int(r))
s = json.load(open(summary_file))
median = statistics.median(walls)
rows, metadata = int(rows), int(metadata)
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
mem_kb = next(int(l.split()[1]) for l in open("/proc/meminfo") if l.startswith("MemTotal"))
import os
print(f"| image | {s['image_bytes'] / 2**30:.0f} GiB sparse, {s['bps']}-byte sectors, "
      f"{s['bps'] * s['spc'] // 1024} KiB clusters, FAT {s['fat_bytes'] / 2**20:.1f} MiB |")
print(f"| tree | {s['folders'] + 1} folders, {s['files']} files, {s['deleted_rows']} deleted |")
print(f"| metadata read per scan | {metadata / 2**20:.1f} MiB (boot sector, first FAT, directories) |")
print(f"| runs (warm page cache) | {len(walls)}: {', '.join(f'{w:.3f}' for w in walls)} s |")
if cold:
    print(f"| cold-cache run (caches dropped) | {seconds(cold):.3f} s |")
print(f"| median wall time | {median:.3f} s |")
print(f"| rows per second | {rows / median:,.0f} |")
print(f"| metadata bytes per second | {metadata / median / 2**20:,.0f} MiB/s |")
print(f"| peak resident memory | {max(rss) / 1024:.1f} MiB (median {statistics.median(rss) / 1024:.1f} MiB) |")
print(f"| resident memory of the bare program (no scan) | {base_kb / 1024:.1f} MiB |")
print(f"| machine | {os.cpu_count()} CPUs ({cpu}), {mem_kb / 2**20:.1f} GiB memory |")
PY
