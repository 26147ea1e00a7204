#!/bin/sh
# Dependencies run one way: app -> ui -> engine -> platform -> fat32. A source may include
# its own layer and the layers below it, never one above.
root=${1:-$(dirname "$0")/../..}
cd "$root" || exit 2
status=0
check() {
    layer=$1
    shift
    for above in "$@"; do
        hits=$(grep -rnE "^[[:space:]]*#[[:space:]]*include[[:space:]]*[<\"]$above/" "$layer" 2>/dev/null)
        if [ -n "$hits" ]; then
            printf '%s/ includes %s/, which lies above it:\n%s\n' "$layer" "$above" "$hits"
            status=1
        fi
    done
}
check fat32 platform engine ui app
check platform engine ui app
check engine ui app
check ui app
# The Linux backend answers the disk requests with typed records: none of its files writes
# the Windows scripts' text for engine/ to read back (identity lines joined by "|",
# "Number : " lists, the diagnosis JSON of disks and partitions).
shapes=$(grep -nE "join\(QLatin1Char\('\|'\)\)|\"Number +: |add(_bool)?\(\"(IsOffline|IsReadOnly|PartitionStyle|Operational|Partitions|PartitionNumber|DriveLetter)\"" platform/linux_*.h platform/linux_*.cpp 2>/dev/null)
if [ -n "$shapes" ]; then
    printf 'platform/linux_* writes Windows script text for engine/ to parse:\n%s\n' "$shapes"
    status=1
fi
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
