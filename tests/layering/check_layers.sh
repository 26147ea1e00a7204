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
# The Linux backend hands engine/ volume and partition records, never the Windows scripts'
# DriveRecord or PartitionInfo JSON to parse back: no builder call, object member or JSON
# text with one of their keys (a list of column names is no object).
keys='Drive|DiskNumber|FriendlyName|Offset|Free'
json_hits=$(grep -nE "\.add(_bool)?\(\"($keys)\"|insert\(QStringLiteral\(\"(DiskNumber|FriendlyName|Offset|Free)\"\)|\{QStringLiteral\(\"(DiskNumber|FriendlyName|Offset|Free)\"\),[[:space:]]*[^[:space:]Q]|\\\\?\"($keys)\\\\?\":" platform/linux_* 2>/dev/null)
if [ -n "$json_hits" ]; then
    printf 'platform/linux_* writes DriveRecord or PartitionInfo JSON for engine/:\n%s\n' "$json_hits"
    status=1
fi
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
