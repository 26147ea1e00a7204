#!/bin/sh
# The restore on a camera card's shape, against The Sleuth Kit's tsk_recover on the same
# image, in one run.
#
#   bench/restore/run_camera_restore_bench.sh [BUILD_DIR] [RUNS]
#
# The image (tests/fixtures/make_fat32_tree.py, 4 GiB, 4 KiB clusters, sparse): 2,041
# folders, 102,050 files, every fifth deleted the way Windows deletes, 20,410 deleted rows.
# Their short names repeat as a camera card's do: 109 names (CLIP0000.MP4 ...), each on
# about 187 deleted rows, so a flat restore numbers ?LIP0007.MP4 up to _LIP0007_187.MP4.
# REPEAT_NAMES (environment) sets the number of names; fewer names, more repeats.
# Per run, each into an empty folder on the same file system, `sync` before each:
#   zelm:        zelm-fat32 scan IMG | zelm-fat32 restore IMG --out DIR
#   tsk_recover: tsk_recover IMG DIR      (the deleted files only, as the restore)
#   tsk -e:      tsk_recover -e IMG DIR   (every file, deleted and existing)
# Prints each run, the medians and the ratios of the medians. Caches are not dropped: the
# image stays in the page cache, so all runs are warm.
# OTHER_CLI (environment) names another build's zelm-fat32, timed the same way first in each
# run (for a before and after in one run).
# WORK (environment) chooses the scratch folder; it needs about 2 GiB of free space.
set -eu

build=${1:-build}
runs=${2:-5}
tool=$(cd "$build" && pwd)/app/zelm-fat32
here=$(cd "$(dirname "$0")" && pwd)
[ -x "$tool" ] || { echo "no $tool; build the zelm-fat32 target first" >&2; exit 1; }
for t in tsk_recover python3 /usr/bin/time; do
    command -v "$t" >/dev/null || { echo "missing $t (sleuthkit, python3, time)" >&2; exit 1; }
done

export LC_ALL=C
work=${WORK:-$(mktemp -d "${TMPDIR:-/var/tmp}/zelm-camera-bench.XXXXXX")}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT INT TERM
img=$work/card.img

echo "building image in $work ..." >&2
python3 "$here/../../tests/fixtures/make_fat32_tree.py" --out "$img" --size-mib 4096 \
    --files 50 --repeat-names "${REPEAT_NAMES:-109}" >"$work/summary.json"
expected=$(sed 's/.*"deleted_rows": \([0-9]*\).*/\1/' "$work/summary.json")
rows=$("$tool" scan "$img" | grep -c .)
[ "$rows" = "$expected" ] || { echo "scan found $rows rows, expected $expected" >&2; exit 1; }
most=$("$tool" scan "$img" | cut -f2 | sort | uniq -c | sort -n | tail -n1)
echo "deleted rows: $rows; the most repeated name: $most" >&2

now() { date +%s.%N; }
secs() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
median() { sort -n | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
count_files() { find "$1" -type f | wc -l; }

results=$work/results
: >"$results"
i=1
while [ "$i" -le "$runs" ]; do
    rm -rf "$work/zelm" "$work/tsk" "$work/tske" "$work/other"
    o=-
    if [ -n "${OTHER_CLI:-}" ]; then
        sync
        o0=$(now)
        "$OTHER_CLI" scan "$img" | "$OTHER_CLI" restore "$img" --out "$work/other" >/dev/null
        o=$(secs "$o0" "$(now)")
        rm -rf "$work/other"
    fi
    sync
    t0=$(now)
    "$tool" scan "$img" | "$tool" restore "$img" --out "$work/zelm" >"$work/restore.out"
    t1=$(now)
    summary=$(tail -n1 "$work/restore.out")
    [ "$summary" = "restored: $rows, incomplete: 0, errors: 0" ] || {
        echo "unexpected: $summary" >&2; exit 1; }
    written=$(count_files "$work/zelm")
    rm -rf "$work/zelm"
    sync
    t2=$(now)
    tsk_recover "$img" "$work/tsk" >"$work/tsk.out" 2>&1
    t3=$(now)
    tsk_files=$(count_files "$work/tsk")
    rm -rf "$work/tsk"
    sync
    t4=$(now)
    tsk_recover -e "$img" "$work/tske" >"$work/tske.out" 2>&1
    t5=$(now)
    tske_files=$(count_files "$work/tske")
    rm -rf "$work/tske"
    sync

    z=$(secs "$t0" "$t1")
    u=$(secs "$t2" "$t3")
    e=$(secs "$t4" "$t5")
    echo "$z $u $e $o" >>"$results"
    echo "run $i: zelm ${z}s ($written files), tsk_recover ${u}s ($tsk_files files)," \
         "tsk_recover -e ${e}s ($tske_files files)${OTHER_CLI:+, other build ${o}s}"
    i=$((i + 1))
done

m_z=$(cut -d' ' -f1 "$results" | median)
m_u=$(cut -d' ' -f2 "$results" | median)
m_e=$(cut -d' ' -f3 "$results" | median)
if command -v strace >/dev/null; then
    echo "system calls of the restore (strace -f -c), per restored file:"
    sh "$here/run_restore_syscalls.sh" "$build" "$img"
fi
echo "deleted rows: $rows; runs: $runs, warm page cache"
echo "median zelm scan | restore: ${m_z}s"
echo "median tsk_recover:         ${m_u}s"
echo "median tsk_recover -e:      ${m_e}s"
if [ -n "${OTHER_CLI:-}" ]; then
    m_o=$(cut -d' ' -f4 "$results" | median)
    echo "median other build:         ${m_o}s (ratio to tsk_recover" \
         "$(awk -v a="$m_o" -v b="$m_u" 'BEGIN { printf "%.3f", a / b }'))"
fi
echo "per-run ratios zelm / tsk_recover: $(awk '{ printf "%.3f ", $1 / $2 }' "$results")"
echo "ratio zelm / tsk_recover -e: $(awk -v a="$m_z" -v b="$m_e" 'BEGIN { printf "%.3f", a / b }')," \
     "zelm / tsk_recover: $(awk -v a="$m_z" -v b="$m_u" 'BEGIN { printf "%.3f", a / b }')"
echo "machine: nproc $(nproc), $(lscpu | sed -n 's/^Model name: *//p' | head -n1)," \
     "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory," \
     "$(uname -sr)"
