#!/usr/bin/env bash
# Cold and warm figures of the scan or the restore on an emulated USB stick in the vmtest
# guest (Debian's kernel, usb-storage), side by side with The Sleuth Kit in the same boot.
#
#   bench/cold/run_cold_bench.sh [-b BUILD_DIR] [-k scan|restore] [-c COLD] [-r RUNS]
#                                [-w WORK_DIR] [-m VOLUME_MIB] [-t TOP] [-s SUB] [-f FILES]
#
# scan: `zelm-fat32 scan` against `fls -r -d`; restore: `zelm-fat32 scan | zelm-fat32
# restore` against `tsk_recover` (the deleted files). The stick is made like the scan
# bench's (tests/fixtures/make_fat32_tree.py, 4 KiB clusters, 50 files a folder, every
# fifth deleted), smaller so that the emulated machine (TCG, some 100 times slower than
# this one) gets through: an 8 GiB volume (an 8 MiB FAT, as the scan bench's) of 10 x 10
# folders for the scan (1,110 deleted rows), a 2 GiB one of 20 x 20 folders for the
# restore (4,210). Inside the guest each step runs COLD times cold (default 1, after
# `echo 3 > /proc/sys/vm/drop_caches`, alternating with the peer), then once more and RUNS
# times warm (default 1); the stick's read commands come from /sys/block/DEV/stat. System
# calls are counted on this machine, over the same image file, by one `strace -f -c` run
# per step (strace under the emulation takes far too long). Prints a Markdown table with
# the ratios. The guest gets sleuthkit and strace (its own cache, ZELM_BENCH_VM_CACHE,
# default /tmp/zelm-vm-bench, so the checks' guest is left as it is). Where qemu or the guest
# cannot run, says so on one line and exits 0.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
kind=scan
cold=1
runs=1
work=
mib= top= sub= files=50
while getopts b:k:c:r:w:m:t:s:f: opt; do
    case $opt in
    b) build=$OPTARG ;;
    k) kind=$OPTARG ;;
    c) cold=$OPTARG ;;
    r) runs=$OPTARG ;;
    w) work=$OPTARG ;;
    m) mib=$OPTARG ;;
    t) top=$OPTARG ;;
    s) sub=$OPTARG ;;
    f) files=$OPTARG ;;
    *) exit 2 ;;
    esac
done
case $kind in
scan) : "${mib:=8192}" "${top:=10}" "${sub:=10}" ;;
restore) : "${mib:=2048}" "${top:=20}" "${sub:=20}" ;;
*) echo "-k takes scan or restore" >&2; exit 2 ;;
esac
build=$(cd "$build" && pwd)
cli=$build/app/zelm-fat32
[ -x "$cli" ] || { echo "no $cli: build the zelm-fat32 target first (or pass -b)" >&2; exit 1; }
work=${work:-$build/bench-cold}
mkdir -p "$work"
vmtest=${ZELM_VMTEST:-$root/../shared/vmtest}
skip() { echo "SKIP: cold $kind bench not run: $*"; exit 0; }
[ -x "$vmtest/run_in_guest.sh" ] || skip "no vmtest harness at $vmtest"
command -v qemu-system-x86_64 >/dev/null || skip "qemu-system-x86_64 is not installed"
export ZELM_VM_CACHE=${ZELM_BENCH_VM_CACHE:-/tmp/zelm-vm-bench}
export ZELM_GUEST_EXTRA_PACKAGES="sleuthkit strace"
bash "$vmtest/make_guest.sh" --quiet >"$work/make_guest.log" 2>&1 ||
    skip "the guest cannot be built here ($(tail -n 1 "$work/make_guest.log"))"

export LC_ALL=C MTOOLS_SKIP_CHECK=1
image=$work/$kind.img
params="$mib $top $sub $files"
if [ ! -f "$image" ] || [ "$(cat "$work/$kind.params" 2>/dev/null)" != "$params" ]; then
    echo "generating $image ..." >&2
    python3 "$root/tests/fixtures/make_fat32_tree.py" --out "$image" --size-mib "$mib" \
        --top "$top" --sub "$sub" --files "$files" >"$work/$kind.json"
    echo "$params" >"$work/$kind.params"
fi

# The guest runs the host's binary from the shared build folder with the libraries it
# needs beyond the guest's C library, as the real-kernel checks do.
export ZELM_BUILD_DIR=$build
. "$root/tests/vm/vm_lib.sh"
vm_copy_libs "$cli"
script=$work/guest_$kind.sh
{
    printf 'MODE=%q CLI=%q COLD=%q RUNS=%q\n' "$kind" "$cli" "$cold" "$runs"
    printf 'export LD_LIBRARY_PATH=%q\n' "$(vm_libs)"
    cat "$here/guest_cold_bench.sh"
} >"$script"
echo "booting the guest ($kind, $cold cold and $runs warm runs) ..." >&2
rc=0
"$vmtest/run_in_guest.sh" --ro-stick "$image" --share "$build" --mem 2048 --timeout 3000 \
    --script "$script" >"$work/$kind.out" 2>"$work/$kind.err" || rc=$?
[ "$rc" = 125 ] && skip "the guest could not boot here (run_in_guest.sh exit 125)"
[ "$rc" = 0 ] || { cat "$work/$kind.out" "$work/$kind.err" >&2; exit 1; }

# System calls of each step over the image file, here.
count_calls() {  # step: prints the total of strace -f -c
    local out=$work/restored
    rm -rf "$out"
    case $1 in
    zelm_scan) strace -f -c -o "$work/strace.txt" "$cli" scan "$image" >/dev/null ;;
    fls) strace -f -c -o "$work/strace.txt" fls -r -d "$image" >/dev/null ;;
    zelm_restore)
        strace -f -c -o "$work/strace.txt" sh -c '"$1" scan "$2" | "$1" restore "$2" --out "$3"' \
            sh "$cli" "$image" "$out" >/dev/null ;;
    tsk_recover) strace -f -c -o "$work/strace.txt" tsk_recover "$image" "$out" >/dev/null 2>&1 ;;
    esac
    rm -rf "$out"
    awk '$NF == "total" { print $4 }' "$work/strace.txt"
}
if command -v strace >/dev/null; then
    case $kind in
    scan) steps="zelm_scan fls" ;;
    restore) steps="zelm_restore tsk_recover" ;;
    esac
    for step in $steps; do
        echo "SYSCALLS $step $(count_calls "$step")" >>"$work/$kind.out"
    done
fi

python3 - "$work/$kind.out" "$kind" "$work/$kind.json" <<'PY'
import json, statistics, sys
out, kind, summary = sys.argv[1:4]
steps = {"scan": ("zelm_scan", "fls"), "restore": ("zelm_restore", "tsk_recover")}[kind]
names = {"zelm_scan": "zelm-fat32 scan", "fls": "fls -r -d",
         "zelm_restore": "zelm-fat32 scan \\| restore", "tsk_recover": "tsk_recover"}
runs = {s: {"cold": [], "prime": [], "warm": []} for s in steps}
calls = {}
stick = ""
for line in open(out):
    f = line.split()
    if f and f[0] == "RESULT":
        runs[f[1]][f[2]].append((float(f[3]), int(f[4]), int(f[5])))
    elif f and f[0] == "SYSCALLS" and len(f) == 3:
        calls[f[1]] = int(f[2])
    elif f and f[0] == "STICK":
        stick = " ".join(f[1:])
s = json.load(open(summary))
row = {}
for st in steps:
    cold, warm = runs[st]["cold"], runs[st]["warm"]
    c = calls.get(st)
    row[st] = dict(
        files=warm[-1][2],
        warm=statistics.median(t for t, _, _ in warm),
        cold=statistics.median(t for t, _, _ in cold),
        cold_reads=statistics.median(r for _, r, _ in cold),
        warm_reads=statistics.median(r for _, r, _ in warm),
        per_file=c / max(warm[-1][2], 1) if c else 0)
print(f"stick: {stick}; {s['folders'] + 1} folders, {s['files']} files, "
      f"{s['deleted_rows']} deleted, FAT {s['fat_bytes'] / 2**20:.1f} MiB")
print(f"cold runs: {len(runs[steps[0]]['cold'])} each (median), warm runs: "
      f"{len(runs[steps[0]]['warm'])} each (median, after one more run of the same step)")
print()
print("| step | files | warm time | cold time | read commands, cold | read commands, warm "
      "| system calls per file |")
print("|---|---|---|---|---|---|---|")
for st in steps:
    r = row[st]
    print(f"| {names[st]} | {r['files']:,} | {r['warm']:.3f} s | {r['cold']:.3f} s | "
          f"{r['cold_reads']:,.0f} | {r['warm_reads']:,.0f} | {r['per_file']:.2f} |")
a, b = row[steps[0]], row[steps[1]]
ratio = lambda x, y: f"{x / y:.3f}" if y else "-"
print(f"| ratio zelm / {names[steps[1]]} | | {ratio(a['warm'], b['warm'])} | "
      f"{ratio(a['cold'], b['cold'])} | {ratio(a['cold_reads'], b['cold_reads'])} | "
      f"{ratio(a['warm_reads'], b['warm_reads'])} | {ratio(a['per_file'], b['per_file'])} |")
PY
