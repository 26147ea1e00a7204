#!/usr/bin/env bash
# The quick capacity probe against Debian's f3probe (package f3) on the same fake sticks, in
# one run:
#
#   bench/probe/run_probe_bench.sh [BUILD_DIR] [RUNS]
#
# The sticks are served by nbdkit with tests/probe/fake_stick_nbdkit.py and attached to the
# vmtest guest as USB sticks (this machine's kernel has neither nbd nor device-mapper, so a
# fake device cannot be had on the host): one claims 1 GiB and stores 64 MiB, its addresses
# wrapping; one claims 512 MiB, stores 40 MiB and drops the writes past it. In the guest,
# per stick and run, rotating which goes first, `f3probe --destructive DEV` and
# `zelm-fat32 probe DEV --yes`, each timed. f3probe's own mode that puts back what it wrote
# ends "Out of memory" in the guest (2 GiB, locked memory unlimited; also with --min-memory),
# so f3probe runs without saving anything, while the probe still saves, journals and puts
# back every block it writes (F3_OPTS replaces --destructive).
# Prints each run, both usable sizes (f3probe's in 512-byte blocks times 512) and the median
# time ratio zelm/f3probe per stick. The guest runs under TCG here: both tools pay the same
# emulated USB, so the ratio is the figure, not the seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
runs=${2:-3}
vmtest=${ZELM_VMTEST:-$root/../shared/vmtest}
cli=$build/app/zelm-fat32
f3=$(command -v f3probe) || { echo "f3probe is not installed (Debian package f3)" >&2; exit 1; }
[ -x "$cli" ] || { echo "no $cli; build first" >&2; exit 1; }
[ -x "$vmtest/run_in_guest.sh" ] || { echo "no vmtest harness at $vmtest" >&2; exit 1; }
command -v nbdkit >/dev/null || { echo "nbdkit is not installed" >&2; exit 1; }
export LC_ALL=C
work=$(mktemp -d /tmp/zelm-probe-bench.XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT INT TERM

# f3probe and its libraries beside the program's, in the folder the guest sees.
libs=$build/vm-libs
mkdir -p "$libs"
for bin in "$cli" "$f3"; do
    ldd "$bin" | awk '/=> \//{print $3}' | while read -r lib; do
        case "$(basename "$lib")" in
            libc.so.* | libm.so.* | ld-linux* | libpthread.so.* | libdl.so.* | librt.so.*) ;;
            *) cp -uL "$lib" "$libs/" ;;
        esac
    done
done
cp -u "$f3" "$libs/f3probe"

serve() {  # STORE CLAIMED MODE SOCK
    nbdkit -f --exit-with-parent -U "$4" python "$root/tests/probe/fake_stick_nbdkit.py" \
        file="$1" claimed="$2" mode="$3" &
    pids+=($!)
    for _ in $(seq 50); do [ -S "$4" ] && return 0; sleep 0.1; done
    echo "nbdkit did not start for $1" >&2
    exit 1
}
head -c 64M /dev/urandom >"$work/wrap.store"
head -c 41951232 /dev/urandom >"$work/drop.store"
serve "$work/wrap.store" 1073741824 wrap "$work/wrap.sock"
serve "$work/drop.store" 536870912 drop "$work/drop.sock"

# Both tools and their libraries are copied onto the guest's own disk first: loading Qt
# over the 9p share under TCG costs seconds that a program on a local disk does not pay.
cat >"$work/guest.sh" <<GUEST
set -uo pipefail
mkdir -p /root/bench
cp '$libs'/* '$cli' /root/bench/
export LD_LIBRARY_PATH=/root/bench LC_ALL=C.UTF-8
cli=/root/bench/zelm-fat32
f3=/root/bench/f3probe
runs=$runs
F3_OPTS='${F3_OPTS---destructive}'
GUEST
cat >>"$work/guest.sh" <<'GUEST'
dev_of() {
    lsblk -dno NAME,SERIAL | awk -v s="$(printf 'ZELM%08d' "$1")" '$2 == s {print "/dev/" $1}'
}
now() { date +%s.%N; }
# f3probe keeps the blocks it overwrites in locked memory.
ulimit -l unlimited
for n in 1 2; do
    dev=$(dev_of "$n")
    for run in $(seq "$runs"); do
        order="f3 zelm"
        [ $((run % 2)) = 0 ] && order="zelm f3"
        for tool in $order; do
            start=$(now)
            if [ "$tool" = f3 ]; then
                out=$("$f3" $F3_OPTS "$dev" 2>&1)
                rc=$?
                blocks=$(sed -n 's/^[[:space:]]*\*Usable\* size: .*(\([0-9]*\) blocks)$/\1/p' <<<"$out")
                usable=$((${blocks:-0} * 512))
            else
                out=$("$cli" probe "$dev" --yes 2>/dev/null)
                rc=$?
                usable=$(sed -n 's/^usable: \([0-9]*\) bytes$/\1/p' <<<"$out")
            fi
            took=$(awk -v a="$start" -v b="$(now)" 'BEGIN {printf "%.3f", b - a}')
            echo "run stick=$n tool=$tool rc=$rc usable=$usable seconds=$took"
            if [ "$tool" = f3 ]; then
                grep -E 'news|Usable|cache size' <<<"$out" | sed 's/^[[:space:]]*/    f3probe: /'
            fi
            # f3probe ends 0 for a good device and 100 and up for a counterfeit's type.
            if [ "$rc" != 0 ] && { [ "$tool" != f3 ] || [ "$rc" -lt 100 ]; }; then
                echo "$out" | tail -n 20
            fi
        done
    done
done
GUEST
"$vmtest/run_in_guest.sh" --share "$build" --timeout 1800 --mem 2048 \
    --stick "nbd+unix:///?socket=$work/wrap.sock" --stick "nbd+unix:///?socket=$work/drop.sock" \
    --script "$work/guest.sh" | tee "$work/runs.txt"

median() { sort -g | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2}'; }
for n in 1 2; do
    pick() { awk -v n="$n" -v t="$1" -v k="$2" '$1 == "run" && $2 == "stick=" n && $3 == "tool=" t {
        for (i = 4; i <= NF; ++i) { split($i, kv, "="); if (kv[1] == k) print kv[2] } }' "$work/runs.txt"; }
    f3_s=$(pick f3 seconds | median)
    z_s=$(pick zelm seconds | median)
    echo "stick $n: usable f3probe $(pick f3 usable | sort -u | tr '\n' ' ')| zelm-fat32 $(pick zelm usable | sort -u | tr '\n' ' ')"
    echo "stick $n: median seconds f3probe $f3_s, zelm-fat32 $z_s, ratio zelm/f3probe $(awk -v z="$z_s" -v f="$f3_s" 'BEGIN {printf "%.3f", z / f}')"
done
