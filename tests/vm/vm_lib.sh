# Helpers for the tests/vm/check_*.sh scripts. run_vm_checks.sh exports ZELM_VM_RUN (the
# guest runner), ZELM_BUILD_DIR (shared into the guest at the same path) and ZELM_VM_WORK.

# Binaries of the build folder that the guest runs, and the libraries they need beyond the
# guest's C library (Qt is not installed in the guest).
vm_driver() { echo "$ZELM_BUILD_DIR/tests/vm/vm_repair_driver"; }
vm_libs() { echo "$ZELM_BUILD_DIR/vm-libs"; }

# Copies the shared libraries a binary needs into vm_libs (the C library stays the guest's).
vm_copy_libs() {
    local lib
    mkdir -p "$(vm_libs)"
    ldd "$1" | awk '/=> \//{print $3}' | while read -r lib; do
        case "$(basename "$lib")" in
            libc.so.*|libm.so.*|ld-linux*|libpthread.so.*|libdl.so.*|librt.so.*) ;;
            *) cp -uL "$lib" "$(vm_libs)/" ;;
        esac
    done
}

vm_workdir() { mktemp -d "$ZELM_VM_WORK/check.XXXXXX"; }

# Boots the guest with the build folder shared; a harness that cannot boot here (exit 125)
# makes the check skip (exit 77) with the reason on its last line.
vm_run() {
    local rc=0
    "$ZELM_VM_RUN" --share "$ZELM_BUILD_DIR" --timeout 240 "$@" || rc=$?
    if [ "$rc" = 125 ]; then
        echo "the guest could not boot here (run_in_guest.sh exit 125)"
        exit 77
    fi
    return "$rc"
}

# The guest side: a bash prelude with `expect LINE CMD...`, which runs CMD and fails unless
# it printed LINE exactly, and the driver and its libraries on hand.
vm_guest_prelude() {
    cat <<PRELUDE
set -euo pipefail
export LD_LIBRARY_PATH='$(vm_libs)' LC_ALL=C.UTF-8
drv='$(vm_driver)'
expect() {
    local want=\$1 got
    shift
    got=\$("\$@" 2>&1) || true
    if ! grep -qxF -- "\$want" <<<"\$got"; then
        echo "FAIL: \$* did not print: \$want"
        echo "\$got"
        exit 1
    fi
    echo "ok: \$want"
}
# The device of the N-th --stick (1, 2, ...): the kernel probes the sticks side by side, so
# sda is not always the first one; the harness gives stick N the serial ZELM0000000N.
stick_dev() {
    local name
    name=\$(lsblk -dno NAME,SERIAL | awk -v s="\$(printf 'ZELM%08d' "\$1")" '\$2 == s {print \$1}')
    [ -n "\$name" ] || { echo "FAIL: no stick with serial number \$1"; lsblk -dno NAME,SERIAL; exit 1; }
    echo "/dev/\$name"
}
PRELUDE
}
