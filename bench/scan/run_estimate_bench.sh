#!/bin/sh
# Times `zelm-fat32 scan IMAGE --estimate` against `zelm-fat32 scan IMAGE` on the scan
# benchmark's image, runs alternating, and checks that the estimate only adds a field.
#   run_estimate_bench.sh [-b BUILD_DIR] [-w WORK_DIR] [-r RUNS] [-i IMAGE]
# The image is the one run_scan_bench.sh makes (its defaults), made here when missing, or
# IMAGE.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
work=$root/build-bench-scan
runs=15
image=""
while getopts b:w:r:i: opt; do
    case $opt in
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    r) runs=$OPTARG ;;
    i) image=$OPTARG ;;
    *) exit 2 ;;
    esac
done
export LC_ALL=C MTOOLS_SKIP_CHECK=1
cli=$build/app/zelm-fat32
[ -x "$cli" ] || { echo "no $cli: build the zelm-fat32 target first (or pass -b)" >&2; exit 1; }
mkdir -p "$work"
if [ -z "$image" ]; then
    image=$work/scan_bench.img
fi
if [ ! -f "$image" ]; then
    sh "$here/run_scan_bench.sh" -b "$build" -w "$work" -r 1 >/dev/null
fi

"$cli" scan "$image" >"$work/plain.tsv"
"$cli" scan "$image" --estimate >"$work/estimate.tsv"
cut -f1-6 "$work/estimate.tsv" | cmp -s - "$work/plain.tsv" ||
    { echo "--estimate changed the six fields" >&2; exit 1; }

: >"$work/estimate_runs.txt"
i=0
while [ "$i" -lt "$runs" ]; do
    for mode in plain estimate; do
        flag=""
        [ "$mode" = estimate ] && flag=--estimate
        start=$(date +%s%N)
        "$cli" scan "$image" $flag >/dev/null
        end=$(date +%s%N)
        echo "$mode $(((end - start) / 1000))" >>"$work/estimate_runs.txt"
    done
    i=$((i + 1))
done

python3 - "$work/estimate_runs.txt" "$work/estimate.tsv" <<'PY'
import collections, statistics, sys
runs = collections.defaultdict(list)
for line in open(sys.argv[1]):
    mode, us = line.split()
    runs[mode].append(int(us) / 1e6)
counts = collections.Counter(l.rstrip("\n").split("\t")[6] for l in open(sys.argv[2]))
plain, est = statistics.median(runs["plain"]), statistics.median(runs["estimate"])
print(f"| rows by estimate | {', '.join(f'{k} {v}' for k, v in sorted(counts.items()))} |")
print(f"| runs each (alternating, warm page cache) | {len(runs['plain'])} |")
print(f"| median wall time, scan | {plain:.4f} s (min {min(runs['plain']):.4f}) |")
print(f"| median wall time, scan --estimate | {est:.4f} s (min {min(runs['estimate']):.4f}) |")
print(f"| ratio of medians | {est / plain:.3f} |")
PY
