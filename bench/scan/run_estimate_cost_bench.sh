#!/bin/sh
# Times `zelm-fat32 scan IMAGE --estimate` on sparse 4 GiB volumes whose ROWS deleted entries
# each claim 4 GiB from the first free cluster: the estimate's cost per row should not grow
# with the size a row claims.
#   run_estimate_cost_bench.sh [-b BUILD_DIR] [-w WORK_DIR] [ROWS...]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
build=$root/build
work=$root/build-bench-estimate-cost
while getopts b:w: opt; do
    case $opt in
    b) build=$OPTARG ;;
    w) work=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
[ $# -gt 0 ] || set -- 400 4000
export LC_ALL=C
cli=$build/app/zelm-fat32
[ -x "$cli" ] || { echo "no $cli: build the zelm-fat32 target first (or pass -b)" >&2; exit 1; }
mkdir -p "$work"
echo "| rows | wall time, scan --estimate |"
for rows in "$@"; do
    image=$work/estimate_cost_$rows.img
    [ -f "$image" ] || python3 "$here/make_estimate_cost_image.py" "$image" "$rows"
    start=$(date +%s%N)
    "$cli" scan "$image" --estimate >/dev/null
    end=$(date +%s%N)
    echo "| $rows | $(((end - start) / 1000000)) ms |"
done
