#!/usr/bin/env bash
# The real-kernel checks: every tests/vm/check_*.sh in turn, each booting the shared vmtest
# guest (Debian's kernel, emulated USB sticks) with the build folder shared into it. A check
# exits 0 (pass), 77 (cannot run here: skip, reason on its last line) or anything else
# (fail). Usage: run_vm_checks.sh [BUILD_DIR]. ZELM_VMTEST overrides ../shared/vmtest.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$(cd "${1:-$root/build}" && pwd)
vmtest=${ZELM_VMTEST:-$root/../shared/vmtest}

skip_all() {
    echo "SKIP: real-kernel checks not run: $*"
    exit 0
}
[ -x "$vmtest/run_in_guest.sh" ] || skip_all "no vmtest harness at $vmtest"
command -v qemu-system-x86_64 >/dev/null || skip_all "qemu-system-x86_64 is not installed"
[ -x "$build/tests/vm/vm_repair_driver" ] || {
    echo "FAIL: $build/tests/vm/vm_repair_driver is not built"
    exit 1
}

work=$(mktemp -d /tmp/zelm-vm-checks.XXXXXX)
trap 'rm -rf "$work"' EXIT
if ! bash "$vmtest/make_guest.sh" --quiet >"$work/make_guest.log" 2>&1; then
    skip_all "the guest cannot be built here ($(tail -n 1 "$work/make_guest.log"))"
fi

export ZELM_VM_RUN="$vmtest/run_in_guest.sh" ZELM_BUILD_DIR="$build" ZELM_VM_WORK="$work"
export ZELM_SOURCE_DIR="$root" MTOOLS_SKIP_CHECK=1
. "$here/vm_lib.sh"
vm_copy_libs "$(vm_driver)"

failed=0
for check in "$here"/check_*.sh; do
    name=$(basename "$check" .sh)
    log="$work/$name.log"
    start=$(date +%s)
    rc=0
    bash "$check" >"$log" 2>&1 || rc=$?
    took=$(($(date +%s) - start))
    case "$rc" in
        0) echo "PASS $name (${took}s)" ;;
        77) echo "SKIP $name: $(tail -n 1 "$log")" ;;
        *)
            echo "FAIL $name (exit $rc, ${took}s)"
            tail -n 40 "$log"
            failed=1
            ;;
    esac
done
exit "$failed"
