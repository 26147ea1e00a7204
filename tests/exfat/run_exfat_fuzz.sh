#!/bin/sh
# Builds the exFAT scan fuzzer (fuzz/exfat_scan_fuzzer.cpp) with clang and runs it for
# SECONDS from a seed volume made by mkfs.exfat.
#   run_exfat_fuzz.sh SECONDS WORK_DIR
# Exits 77 when clang, its libFuzzer runtime or mkfs.exfat is missing; 1 on a finding.
set -eu
seconds=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cxx=${CXX_FUZZ:-clang++}
mkdir -p "$work/corpus" "$work/artifacts"
command -v "$cxx" >/dev/null 2>&1 || { echo "no $cxx: fuzzer skipped" >&2; exit 77; }
mkfs=$(command -v mkfs.exfat || echo /usr/sbin/mkfs.exfat)
[ -x "$mkfs" ] || { echo "no mkfs.exfat: fuzzer skipped" >&2; exit 77; }
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$work/probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$work/probe.cpp" -o "$work/probe" >/dev/null 2>&1; then
    echo "$cxx has no libFuzzer runtime: fuzzer skipped" >&2
    exit 77
fi
flags="-std=c++17 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined"
# Built again only when a source is newer than the fuzzer.
bin=$work/exfat_scan_fuzzer
if [ ! -x "$bin" ] ||
    [ -n "$(find "$root/fat32" "$root/fuzz/exfat_scan_fuzzer.cpp" -newer "$bin" | head -n 1)" ]; then
    # shellcheck disable=SC2086
    "$cxx" $flags -I"$root" "$root/fuzz/exfat_scan_fuzzer.cpp" "$root"/fat32/*.cpp -o "$bin"
fi
if [ ! -f "$work/corpus/seed" ]; then
    rm -f "$work/mkfs.img"
    truncate -s 4M "$work/mkfs.img"
    "$mkfs" -c 512 "$work/mkfs.img" >/dev/null
    python3 "$here/make_exfat_seed.py" "$work/mkfs.img" "$work/corpus/seed"
fi
cd "$work"
exec "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -error_exitcode=1 -timeout_exitcode=1 -print_final_stats=1 \
    -artifact_prefix="$work/artifacts/" "$work/corpus"
