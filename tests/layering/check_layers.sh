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
[ $status -eq 0 ] && echo "layers: every include points down"
exit $status
