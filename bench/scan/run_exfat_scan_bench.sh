#!/bin/sh
# Times `zelm-fat32 scan` over an exFAT image with about 20,000 deleted files against The
# Sleuth Kit's `fls -r -d` over the same image.
#   run_exfat_scan_bench.sh [-b BUILD_DIR] [-w WORK_DIR] [-r RUNS] [-t FOLDERS] [-f FILES]
# Defaults: 40 folders of 600 files each (24,000 files of 1 to 4 KiB), five of every six
# deleted (20,000), 7 runs of each. The files are written and deleted by exfat-fuse over a
# loop device attached to the image (needs root, /dev/fuse, exfatprogs, exfat-fuse,
# sleuthkit, python3). Prints the figures as Markdown.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
work=$root/build-bench-exfat
runs=7
folders=40
files=600
while getopts b:w:r:t:f: opt; do
    case $opt in
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    r) runs=$OPTARG ;;
    t) folders=$OPTARG ;;
    f) files=$OPTARG ;;
    *) exit 2 ;;
    esac
done
export LC_ALL=C
cli=$build/app/zelm-fat32
[ -x "$cli" ] || { echo "no $cli: build the zelm-fat32 target first (or pass -b)" >&2; exit 1; }
for tool in mkfs.exfat mount.exfat-fuse fusermount losetup fls python3; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 1; }
done
mkdir -p "$work"
image=$work/exfat_bench.img
params="$folders $files"
if [ ! -f "$image" ] || [ "$(cat "$work/params" 2>/dev/null)" != "$params" ]; then
    echo "generating $image ..." >&2
    rm -f "$image"
    truncate -s 1G "$image"
    mkfs.exfat -c 4096 "$image" >/dev/null
    dev=$(losetup -f --show "$image")
    mnt=$(mktemp -d)
    mount.exfat-fuse "$dev" "$mnt"
    python3 - "$mnt" "$folders" "$files" <<'PY'
import os, random, sys
mnt, folders, files = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
rnd = random.Random(7)
for d in range(folders):
    folder = os.path.join(mnt, f"مجلد {d:03d}")
    os.mkdir(folder)
    for f in range(files):
        with open(os.path.join(folder, f"صورة {f:04d}.jpg"), "wb") as out:
            out.write(rnd.randbytes(rnd.randint(1024, 4096)))
for d in range(folders):
    folder = os.path.join(mnt, f"مجلد {d:03d}")
    for f in range(files):
        if f % 6 != 0:
            os.remove(os.path.join(folder, f"صورة {f:04d}.jpg"))
PY
    fusermount -u "$mnt"
    blockdev --flushbufs "$dev"
    losetup -d "$dev"
    rmdir "$mnt"
    echo "$params" >"$work/params"
fi

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
time_runs() {
    : >"$work/walls"
    i=0
    while [ "$i" -lt "$runs" ]; do
        start=$(date +%s%N)
        "$@" >"$work/out"
        end=$(date +%s%N)
        echo $(((end - start) / 1000)) >>"$work/walls"
        i=$((i + 1))
    done
    median <"$work/walls"
}
# The peer's count is the truth: exfat-fuse leaves a folder's last deleted entries as free
# entries, so a few of the deleted files are gone for every reader.
peer=$(time_runs fls -r -d -f exfat "$image")
expected=$(grep -c '^r/r \*' "$work/out" || true)
ours=$(time_runs "$cli" scan "$image")
rows=$(wc -l <"$work/out")
[ "$rows" -eq "$expected" ] || { echo "scan gave $rows rows, fls $expected files" >&2; exit 1; }
cpu=$(sed -n 's/^model name[^:]*: //p' /proc/cpuinfo | head -n 1)
awk -v o="$ours" -v p="$peer" -v r="$rows" -v n="$runs" -v cpu="$cpu" -v c="$(nproc)" 'BEGIN {
    printf "| image | 1 GiB sparse exFAT, 4 KiB clusters, written and deleted by exfat-fuse |\n"
    printf "| deleted files | %d |\n", r
    printf "| runs each (warm page cache) | %d |\n", n
    printf "| median `zelm-fat32 scan` | %.3f s |\n", o / 1e6
    printf "| median `fls -r -d` | %.3f s |\n", p / 1e6
    printf "| ratio (scan / fls) | %.3f |\n", o / p
    printf "| machine | %d CPUs (%s) |\n", c, cpu
}'
