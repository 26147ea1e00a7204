#!/bin/sh
# System calls of `zelm-fat32 restore` per restored file, from `strace -f -c`.
#
#   bench/restore/run_restore_syscalls.sh BUILD_DIR IMAGE [ROWS]
#
# Scans IMAGE (or takes the rows of ROWS), restores every row into an empty folder under
# strace -f -c and prints each system call's count per restored file and the total. The
# scan is not counted: only the restore process.
set -eu
build=$1
img=$2
rows_in=${3:-}
tool=$(cd "$build" && pwd)/app/zelm-fat32
[ -x "$tool" ] || { echo "no $tool" >&2; exit 1; }
command -v strace >/dev/null || { echo "strace is missing (apt-get install strace)" >&2; exit 1; }
export LC_ALL=C
work=$(mktemp -d "${TMPDIR:-/var/tmp}/zelm-restore-syscalls.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
if [ -n "$rows_in" ]; then
    cp "$rows_in" "$work/rows.tsv"
else
    "$tool" scan "$img" >"$work/rows.tsv"
fi
strace -f -c -o "$work/strace.txt" "$tool" restore "$img" --out "$work/out" \
    <"$work/rows.tsv" >"$work/restore.out"
files=$(sed -n 's/^restored: \([0-9]*\),.*/\1/p' "$work/restore.out")
[ -n "$files" ] && [ "$files" -gt 0 ] || { tail -n 3 "$work/restore.out" >&2; exit 1; }
echo "restored files: $files ($(tail -n 1 "$work/restore.out"))"
# strace -c lines: % time, seconds, usecs/call, calls, [errors,] syscall.
awk -v n="$files" '
    $1 ~ /^[0-9.]+$/ && NF >= 5 {
        calls = $4; name = $NF
        printf "%-20s %10d %8.2f\n", name, calls, calls / n
    }
' "$work/strace.txt"
