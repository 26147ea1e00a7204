#!/usr/bin/env bash
# zelm-fat32.exe probe under Wine on \\.\PhysicalDrive7: the prefix maps that name (a
# dosdevices link "physicaldrive7") to an image file this check made, and the
# stand-in PowerShell answers the disk record Get-Disk would give. The quick probe of an
# honest stick passes and leaves every byte; the full test maps it whole; the speed test
# reads; a disk Windows reports on SATA, and a probe not confirmed, write nothing. A second
# image, mapped as \\.\PhysicalDrive8 and never named, keeps its sha256 throughout. (Wine
# sizes a loop device linked there as 0 bytes, which the probe refuses as another disk.)
#   check_probe_cli.sh WINDOWS_ZELM_FAT32_EXE PS_STANDIN_EXE WORK
# Needs a working `wine` with WINEPREFIX set (run_wine_tests.sh).
set -euo pipefail
exe=$1
standin=$2
work=$3
rm -rf "$work"
mkdir -p "$work/ps"
fixed_ps=$WINEPREFIX/drive_c/windows/system32/WindowsPowerShell/v1.0/powershell.exe
cleanup() {
    rm -f "$fixed_ps" "$WINEPREFIX/dosdevices/physicaldrive7" "$WINEPREFIX/dosdevices/physicaldrive8"
}
trap cleanup EXIT
head -c 32M /dev/urandom >"$work/stick.img"
head -c 8M /dev/urandom >"$work/bystander.img"
stick=$work/stick.img
bystander=$work/bystander.img
ln -sfn "$stick" "$WINEPREFIX/dosdevices/physicaldrive7"
ln -sfn "$bystander" "$WINEPREFIX/dosdevices/physicaldrive8"
mkdir -p "$(dirname "$fixed_ps")"
cp "$standin" "$fixed_ps"
export ZELM_FAKE_PS_DIR="Z:${work//\//\\}\\ps"
answer() {  # BUS: the disk record of disk 7 as the disk script prints it
    printf '{"Number":7,"Model":"Fake Stick","SerialNumber":"WINE7","Size":33554432,"BusType":"%s","IsBoot":false,"IsSystem":false,"Partitions":[]}\n' "$1" >"$work/ps/stdout"
}
sum() { sha256sum <"$1" | cut -d' ' -f1; }
stick_before=$(sum "$stick")
bystander_before=$(sum "$bystander")
failures=0
check() {  # NAME WANT-LINE STICK-CHANGES(yes|no) -- INPUT ARGS...
    local name=$1 want=$2 changes=$3 input=$4 got
    shift 5
    got=$(printf '%s' "$input" | timeout 300 wine "$exe" probe "$@" 2>&1) || true
    if ! grep -qF -- "$want" <<<"$got"; then
        echo "FAIL probe CLI $name: did not print: $want"
        echo "$got" | tail -n 8
        failures=$((failures + 1))
    elif [ "$changes" = no ] && [ "$(sum "$stick")" != "$stick_before" ]; then
        echo "FAIL probe CLI $name: the stick changed"
        failures=$((failures + 1))
    else
        echo "ok probe CLI $name"
    fi
}
disk='\\.\PhysicalDrive7'
answer USB
check "quick probe" $'result\thonest\tusable=33554432\tclaimed=33554432' no -- '' "$disk" --yes
check "not confirmed" 'zelm-fat32 probe: not confirmed; nothing was written.' no -- $'no\n' "$disk"
got=$(timeout 300 wine "$exe" probe "$disk" --speed 2>&1) || true
if grep -q $'^result\tspeed\tsequential=[1-9][0-9]*\trandom4k=[1-9]' <<<"$got"; then
    echo "ok probe CLI speed test"
else
    echo "FAIL probe CLI speed test"; echo "$got" | tail -n 5; failures=$((failures + 1))
fi
answer SATA
check "a SATA disk" 'zelm-fat32 probe: disk 7 (Fake Stick) is not a USB disk with a medium that is neither the boot nor a system disk.' no -- '' "$disk" --yes
answer USB
got=$(timeout 300 wine "$exe" probe "$disk" --full --yes 2>&1) || true
if grep -qxF $'range\t0\t33554432\tgood' <<<"$got" &&
    grep -q $'^result\thonest\tgood=33554432\tclaimed=33554432\twrite=[1-9]' <<<"$got"; then
    echo "ok probe CLI full test"
else
    echo "FAIL probe CLI full test"; echo "$got" | tail -n 5; failures=$((failures + 1))
fi
if [ "$(sum "$bystander")" != "$bystander_before" ]; then
    echo "FAIL probe CLI: the disk no run named changed"
    failures=$((failures + 1))
else
    echo "ok probe CLI: the disk no run named is byte for byte what it was"
fi
[ "$failures" = 0 ]
