#!/bin/sh
# Dependencies run one way: app -> ui -> engine -> platform -> fat32. A source may include
# its own layer and the layers below it, never one above. A page object reaches the window
# only through PageHost.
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
# A page object reaches the window only through PageHost, never through the window class.
for f in ui/*_page.h ui/*_operations.cpp; do
    grep -qE 'PageHost|ui/page_host\.h' "$f" 2>/dev/null || continue
    hits=$(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"ui/(engine_v220|classic_full)\.h"' "$f")
    if [ -n "$hits" ]; then
        printf '%s is a page reached through PageHost, yet includes the window:\n%s\n' "$f" "$hits"
        status=1
    fi
done

# fat32/ is a library: it reports codes with their numbers and leaves the words to its
# callers. Outside comments, none of its sources holds a non-ASCII character or a string
# literal of three words or more.
fat32_texts() {
    for file in fat32/*.cpp fat32/*.h; do
        # A literal that starts with "# " is a line of a file format (the image map), not text.
        sed -e 's|//.*$||' -e 's|"# [^"]*"||g' "$file" |
            grep -nE -e "$(printf '[\200-\377]')" \
                -e '"[^"]*[A-Za-z]{2,} +[A-Za-z]{2,} +[A-Za-z]{2,}[^"]*"' |
            sed "s|^|$file:|"
    done
}
hits=$(LC_ALL=C fat32_texts)
if [ -n "$hits" ]; then
    printf 'fat32/ holds user text; return a code and word it in engine/:\n%s\n' "$hits"
    status=1
fi
# The Linux backend hands engine/ volume and partition records, never the Windows scripts'
# DriveRecord or PartitionInfo JSON to parse back: no builder call, object member or JSON
# text with one of their keys (a list of column names is no object).
keys='Drive|DiskNumber|FriendlyName|Offset|Free'
json_hits=$(grep -nE "\.add(_bool)?\(\"($keys)\"|insert\(QStringLiteral\(\"(DiskNumber|FriendlyName|Offset|Free)\"\)|\{QStringLiteral\(\"(DiskNumber|FriendlyName|Offset|Free)\"\),[[:space:]]*[^[:space:]Q]|\\\\?\"($keys)\\\\?\":" platform/linux_* 2>/dev/null)
if [ -n "$json_hits" ]; then
    printf 'platform/linux_* writes DriveRecord or PartitionInfo JSON for engine/:\n%s\n' "$json_hits"
    status=1
fi
# The Linux backend answers the disk requests with typed records: none of its files writes
# the Windows scripts' text for engine/ to read back (identity lines joined by "|",
# "Number : " lists, the diagnosis JSON of disks and partitions).
shapes=$(grep -nE "join\(QLatin1Char\('\|'\)\)|\"Number +: |add(_bool)?\(\"(IsOffline|IsReadOnly|PartitionStyle|Operational|Partitions|PartitionNumber|DriveLetter)\"" platform/linux_*.h platform/linux_*.cpp 2>/dev/null)
if [ -n "$shapes" ]; then
    printf 'platform/linux_* writes Windows script text for engine/ to parse:\n%s\n' "$shapes"
    status=1
fi
[ $status -eq 0 ] && echo "layers: every include points down; fat32/ holds no user text; the Linux backend answers in records"
exit $status
