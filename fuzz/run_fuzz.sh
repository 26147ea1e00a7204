#!/bin/sh
# Builds the FAT32 scan fuzzer with clang and runs it for SECONDS.
#   run_fuzz.sh SECONDS [WORK_DIR]
# WORK_DIR (default build-fuzz in the source tree) holds the build, the corpus and any
# crash inputs. Exits 77 when clang or its libFuzzer runtime is missing.
set -eu
seconds=${1:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=${2:-$here/../build-fuzz}
mkdir -p "$work"
work=$(cd "$work" && pwd)
cxx=${CXX_FUZZ:-clang++}

if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "no $cxx: fuzzer skipped" >&2
    exit 77
fi
probe=$work/probe
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
    >"$probe.cpp"
if ! "$cxx" -fsanitize=fuzzer,address,undefined "$probe.cpp" -o "$probe" >/dev/null 2>&1; then
    echo "$cxx has no libFuzzer runtime: fuzzer skipped" >&2
    exit 77
fi

generator=Unix\ Makefiles
command -v ninja >/dev/null 2>&1 && generator=Ninja
cmake -S "$here" -B "$work/build" -G "$generator" -DCMAKE_CXX_COMPILER="$cxx" >/dev/null
cmake --build "$work/build" >/dev/null

corpus=$work/corpus
if [ ! -d "$corpus" ] || [ -z "$(ls -A "$corpus")" ]; then
    "$here/make_seeds.sh" "$corpus"
fi
mkdir -p "$work/artifacts"
cd "$work"
# A finding exits 1: libFuzzer's own code, 77, would read as "skipped".
exec "$work/build/fat32_scan_fuzzer" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=4096 \
    -error_exitcode=1 -timeout_exitcode=1 \
    -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$corpus"
