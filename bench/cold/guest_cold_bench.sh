# Runs inside the vmtest guest (bash, as root), prepended by run_cold_bench.sh with
# MODE (scan or restore), CLI (zelm-fat32), COLD, RUNS and LD_LIBRARY_PATH set. The stick
# is the first USB disk. Every step runs COLD times cold (caches dropped first) and, after
# one more run, RUNS times warm; each prints one line
#   RESULT <step> <cold|prime|warm> <seconds> <read commands> <files>
# Read commands are the stick's completed reads in /sys/block/DEV/stat around the step.
set -euo pipefail
export LC_ALL=C
dev=$(lsblk -dno NAME,TRAN | awk '$2 == "usb" { print $1; exit }')
[ -n "$dev" ] || { echo "FAIL: no USB disk"; exit 1; }
disk=/dev/$dev
reads() { awk '{ print $1 }' "/sys/block/$dev/stat"; }
now() { date +%s.%N; }
work=/root/bench
mkdir -p "$work"

# The step's command, files it handled printed on standard output's last line.
step_zelm_scan() { "$CLI" scan "$disk" >"$work/rows.tsv"; wc -l <"$work/rows.tsv"; }
step_fls() { fls -r -d "$disk" >"$work/fls.txt"; wc -l <"$work/fls.txt"; }
step_zelm_restore() {
    "$CLI" scan "$disk" | "$CLI" restore "$disk" --out "$work/out" >"$work/restore.txt"
    sed -n 's/^restored: \([0-9]*\),.*/\1/p' "$work/restore.txt"
}
step_tsk_recover() {
    tsk_recover "$disk" "$work/out" >"$work/tsk.txt" 2>&1
    find "$work/out" -type f | wc -l
}

clean() { rm -rf "$work/out"; sync; }

measure() {  # step kind
    local step=$1 kind=$2 r0 r1 t0 t1 files
    clean
    if [ "$kind" = cold ]; then
        echo 3 >/proc/sys/vm/drop_caches
    fi
    r0=$(reads)
    t0=$(now)
    files=$("step_$step" | tail -n 1)
    t1=$(now)
    r1=$(reads)
    echo "RESULT $step $kind $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }')" \
        "$((r1 - r0)) $files"
}

case "$MODE" in
scan) steps="zelm_scan fls" ;;
restore) steps="zelm_restore tsk_recover" ;;
*) echo "FAIL: unknown MODE $MODE"; exit 1 ;;
esac
echo "STICK $disk $(lsblk -dbno SIZE "$disk") bytes, kernel $(uname -r)"
# Cold runs alternate between the tools; warm runs of a step follow a run of the same step,
# so what it read is still cached (a zelm-fat32 reader drops the device's cached pages when
# it opens it, so its own runs stay cold).
i=0
while [ "$i" -lt "$COLD" ]; do
    for step in $steps; do measure "$step" cold; done
    i=$((i + 1))
done
for step in $steps; do
    measure "$step" prime
    i=0
    while [ "$i" -lt "$RUNS" ]; do
        measure "$step" warm
        i=$((i + 1))
    done
done
