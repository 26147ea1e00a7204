#!/usr/bin/env bash
# On a real kernel: `zelm-fat32 probe` on emulated USB sticks served by nbdkit that claim
# more than they store (one wraps its addresses, one drops writes past its real end) reports
# the real size, and an honest stick passes; after each quick probe the bytes the stick
# stores are what they were (sha256), also after a probe killed mid-way and the next start
# that puts its journal back. A bystander stick, mounted, is refused and unchanged,
# and so is a probe that is not confirmed. The full test maps a fifth fake stick;
# the speed test reads the honest one.
set -euo pipefail
. "$(dirname "$0")/vm_lib.sh"
src=${ZELM_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}
cli=$ZELM_BUILD_DIR/app/zelm-fat32
[ -x "$cli" ] || { echo "FAIL: $cli is not built"; exit 1; }
command -v nbdkit >/dev/null || { echo "nbdkit is not installed (Debian nbdkit); skipped"; exit 77; }
[ -e /usr/lib/x86_64-linux-gnu/nbdkit/plugins/nbdkit-python-plugin.so ] ||
    { echo "nbdkit's python plugin is not installed (nbdkit-plugin-python); skipped"; exit 77; }
vm_copy_libs "$cli"
work=$(vm_workdir)
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT

# A fake stick: STORE holds what the flash keeps; the export claims CLAIMED bytes.
serve() {
    local store=$1 claimed=$2 mode=$3 sock=$4
    nbdkit -f --exit-with-parent -U "$sock" python "$src/tests/probe/fake_stick_nbdkit.py" \
        file="$store" claimed="$claimed" mode="$mode" &
    pids+=($!)
    for _ in $(seq 50); do [ -S "$sock" ] && return 0; sleep 0.1; done
    echo "FAIL: nbdkit did not start for $store"
    exit 1
}
head -c 64M /dev/urandom >"$work/wrap.store"
head -c 41951232 /dev/urandom >"$work/drop.store"
head -c 64M /dev/urandom >"$work/honest.img"
truncate -s 16M "$work/bystander.img"
mkfs.fat -F 32 -n BYSTANDER "$work/bystander.img" >/dev/null
serve "$work/wrap.store" 1073741824 wrap "$work/wrap.sock"
serve "$work/drop.store" 536870912 drop "$work/drop.sock"
head -c 4M /dev/urandom >"$work/full.store"
serve "$work/full.store" 33554432 wrap "$work/full.sock"
declare -A before
for f in wrap.store drop.store honest.img bystander.img; do
    before[$f]=$(sha256sum "$work/$f" | cut -d' ' -f1)
done
{
    vm_guest_prelude
    echo "cli='$cli'"
    cat <<'GUEST'
expect $'result\tfake\tusable=67108864\tclaimed=1073741824\tend=wraps\tonto=0' \
    "$cli" probe "$(stick_dev 1)" --yes
expect $'result\tfake\tusable=41951232\tclaimed=536870912\tend=vanishes' \
    "$cli" probe "$(stick_dev 2)" --yes
expect $'result\thonest\tusable=67108864\tclaimed=67108864' \
    bash -c "echo zelm | '$cli' probe '$(stick_dev 3)'"
# Killed mid-way: the journal it leaves puts the blocks back at the next start.
wrap=$(stick_dev 1)
"$cli" probe "$wrap" --yes >/root/killed.out 2>/root/killed.err &
pid=$!
for _ in $(seq 600); do grep -q '^probe step 5 ' /root/killed.err && break; sleep 0.05; done
kill -KILL "$pid"
wait "$pid" || true
ls /root/.local/share/zelm-usb-inspector/capacity-probe/*.journal >/dev/null ||
    { echo "FAIL: no journal after the kill"; cat /root/killed.err; exit 1; }
"$cli" probe "$wrap" --yes >/root/again.out 2>&1
grep -qx 'put back [1-9][0-9]* blocks saved by an interrupted run' /root/again.out ||
    { echo "FAIL: the next start did not put the blocks back"; cat /root/again.out; exit 1; }
grep -qx $'result\tfake\tusable=67108864\tclaimed=1073741824\tend=wraps\tonto=0' /root/again.out ||
    { echo "FAIL: the run after the kill"; cat /root/again.out; exit 1; }
echo "ok: $(grep '^put back' /root/again.out)"
"$cli" probe "$(stick_dev 3)" --speed >/root/speed.out 2>&1
grep -q $'^result\tspeed\tsequential=[1-9][0-9]*\trandom4k=[1-9]' /root/speed.out ||
    { echo "FAIL: speed test"; cat /root/speed.out; exit 1; }
echo "ok: $(tail -n 1 /root/speed.out)"
by=$(stick_dev 4)
expect 'zelm-fat32 probe: not confirmed; nothing was written.' \
    bash -c "echo no | '$cli' probe '$by' 2>&1 >/dev/null"
mkdir -p /mnt/by
mount -o ro "$by" /mnt/by
expect "zelm-fat32 probe: $by is mounted at /mnt/by; unmount it first." "$cli" probe "$by" --yes
umount /mnt/by
expect 'zelm-fat32 probe: /dev/vda is not a USB disk (/dev/sdX).' "$cli" probe /dev/vda --yes
# The full test writes the whole fake stick: only its last 4 MiB keep their own blocks.
"$cli" probe "$(stick_dev 5)" --full --yes >/root/full.out 2>/root/full.err
grep -qx $'range\t0\t4194304\twraps\tonto=29360128' /root/full.out &&
    grep -qx $'range\t29360128\t4194304\tgood' /root/full.out &&
    grep -q $'^result\tfake\tgood=4194304\tclaimed=33554432\twrite=[1-9][0-9]*\tread=[1-9]' /root/full.out ||
    { echo "FAIL: full test"; cat /root/full.out; tail -3 /root/full.err; exit 1; }
grep -q '^full test 100%, .*/s, 0 s left$' /root/full.err || { echo "FAIL: no progress"; cat /root/full.err; exit 1; }
echo "ok: $(tail -n 1 /root/full.out)"
GUEST
} >"$work/guest.sh"
# Five sticks and a full pass under TCG: more than the usual bound.
vm_run --timeout 600 --stick "nbd+unix:///?socket=$work/wrap.sock" --stick "nbd+unix:///?socket=$work/drop.sock" \
    --stick "$work/honest.img" --stick "$work/bystander.img" \
    --stick "nbd+unix:///?socket=$work/full.sock" --script "$work/guest.sh"
for f in wrap.store drop.store honest.img bystander.img; do
    now=$(sha256sum "$work/$f" | cut -d' ' -f1)
    [ "$now" = "${before[$f]}" ] || { echo "FAIL: $f changed: ${before[$f]} before, $now after"; exit 1; }
    echo "ok: $f is byte for byte what it was"
done
