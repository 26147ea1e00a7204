#!/bin/sh
# The Files page's walk, listing and copy against find and cp on the same data.
#
#   bench/files/run_files_bench.sh [BUILD_DIR] [RUNS]
#
# Walk: a tree of 100,000 small files in 1,111 nested folders; `bench_files walk` (every
# file, its path built, no details), `walk-portable` (Qt's iterator alone), `list` (the
# explorer listing, limit 5000) and `list` without a practical limit (size and local
# time of all 100,000) against `find ROOT` and `find ROOT -printf` with size and time.
# Copy: 1 GiB in 893 files of mixed sizes (4 KiB to 64 MiB) in one folder, copied flat
# into an empty folder by `bench_files copy` and by `cp --preserve=timestamps SRC/* DEST`;
# once ending when the copy returns, once including `sync` (the data on the disk), and,
# when /dev/shm is a tmpfs, once from there (another file system: no copy_file_range).
# Every figure is the wall time of the whole process; a warm-up run goes first, caches
# are not dropped (all runs are warm), and `sync` runs before each timed step.
# WORK (environment) chooses the scratch folder; it needs about 2.2 GiB (plus 1 GiB in
# /dev/shm for the cross-file-system runs).
set -eu

build=${1:-build}
runs=${2:-7}
bench=$(cd "$build" && pwd)/bench/files/bench_files
[ -x "$bench" ] || { echo "no $bench; build the bench_files target first" >&2; exit 1; }
here=$(cd "$(dirname "$0")" && pwd)
export LC_ALL=C

work=${WORK:-$(mktemp -d "${TMPDIR:-/var/tmp}/zelm-files-bench.XXXXXX")}
mkdir -p "$work"
shm=
cleanup() {
    rm -rf "$work"
    [ -z "$shm" ] || rm -rf "$shm"
}
trap cleanup EXIT INT TERM

echo "building data in $work ..." >&2
python3 "$here/make_bench_tree.py" tree "$work/tree" 100000
python3 "$here/make_bench_tree.py" copy "$work/src" 1024
if [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ]; then
    shm=$(mktemp -d /dev/shm/zelm-files-bench.XXXXXX)
    cp -a "$work/src" "$shm/src"
fi

now() { date +%s.%N; }
# timed NAME COMMAND...: one wall-time figure appended to $work/NAME.
timed() {
    name=$1
    shift
    sync
    t0=$(now)
    "$@" >/dev/null
    t1=$(now)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.4f\n", b - a }' >>"$work/$name"
}
copy_cp() { mkdir -p "$2" && cp --preserve=timestamps "$1"/* "$2"/; }
copy_cp_sync() { copy_cp "$1" "$2" && sync; }
copy_zelm() { "$bench" copy "$1" "$2"; }
copy_zelm_sync() { copy_zelm "$1" "$2" && sync; }
median() { sort -n "$work/$1" | awk '{ v[NR] = $1 } END { printf "%.3f", NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
spread() { sort -n "$work/$1" | awk 'NR == 1 { lo = $1 } { hi = $1 } END { printf "%.3f-%.3f", lo, hi }'; }
# row LABEL ZELM REF REF_LABEL
row() { echo "| $1 | $(median "$2") ($(spread "$2")) | $4 $(median "$3") ($(spread "$3")) | $(ratio "$2" "$3") |"; }
ratio() { awk -v a="$(median "$1")" -v b="$(median "$2")" 'BEGIN { printf "%.2f", a / b }'; }

tree=$work/tree
run=0
while [ "$run" -le "$runs" ]; do
    timed find find "$tree"
    timed walk "$bench" walk "$tree"
    timed walk_portable "$bench" walk-portable "$tree"
    timed list "$bench" list "$tree" 5000
    timed find_printf find "$tree" -printf '%s %TY-%Tm-%Td %TH:%TM %p\n'
    timed list_all "$bench" list "$tree" 100000000
    for kind in "" _sync; do
        rm -rf "$work/d"
        timed "cp$kind" "copy_cp$kind" "$work/src" "$work/d"
        rm -rf "$work/d"
        timed "zelm$kind" "copy_zelm$kind" "$work/src" "$work/d"
    done
    if [ -n "$shm" ]; then
        rm -rf "$work/d"
        timed cp_shm copy_cp "$shm/src" "$work/d"
        rm -rf "$work/d"
        timed zelm_shm copy_zelm "$shm/src" "$work/d"
    fi
    rm -rf "$work/d"
    if [ "$run" -eq 0 ]; then
        # The warm-up run is not counted.
        for f in "$work"/find "$work"/walk* "$work"/list* "$work"/find_* "$work"/cp* "$work"/zelm*; do
            [ ! -f "$f" ] || : >"$f"
        done
    fi
    run=$((run + 1))
done

echo "Machine: $(nproc) CPUs, $(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n1)," \
    "$(awk '/MemTotal/ { printf "%.1f GiB", $2 / 1048576 }' /proc/meminfo) memory," \
    "$(uname -sr), $(stat -f -c %T "$work") under $work"
echo "Runs: $runs (medians of wall time, seconds; a warm-up run before)"
echo
echo "| Step | Zelm: median (min-max) | Reference: median (min-max) | Ratio of medians |"
echo "|---|---|---|---|"
row "walk, 100,000 files" walk find find
row "walk through Qt's iterator only" walk_portable find find
row "listing, limit 5000" list find find
row "listing of all 100,000 (size, time)" list_all find_printf "find -printf"
row "copy 1 GiB, 893 files" zelm cp cp
row "copy 1 GiB, with sync" zelm_sync cp_sync "cp + sync"
if [ -n "$shm" ]; then
    row "copy 1 GiB from tmpfs" zelm_shm cp_shm cp
fi
