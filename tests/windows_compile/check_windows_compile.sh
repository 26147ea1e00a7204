#!/bin/bash
# Syntax-checks every program source as the Windows (MinGW) compiler sees it, so code
# under Q_OS_WIN / _WIN32 that never builds here still compiles. The sources are globbed
# on every run: files added later are covered without touching this script.
#
# Usage: check_windows_compile.sh [project root] [parallel jobs]
set -u
root=$(cd "${1:-$(dirname "$0")/../..}" && pwd)
jobs=${2:-$(nproc 2>/dev/null || echo 4)}
cxx=${ZELM_MINGW_CXX:-x86_64-w64-mingw32-g++-posix}
qt=${ZELM_QT_INCLUDE:-/usr/include/x86_64-linux-gnu/qt6}

if ! command -v "$cxx" >/dev/null 2>&1; then
    echo "The MinGW compiler $cxx is missing: apt-get install g++-mingw-w64-x86-64-posix" >&2
    exit 2
fi
if [ ! -d "$qt/QtCore" ]; then
    echo "Qt 6 headers not found in $qt: apt-get install qt6-base-dev" >&2
    exit 2
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -d '' sources < <(cd "$root" && find app ui engine platform fat32 -name '*.cpp' -print0 2>/dev/null | sort -z)
if [ "${#sources[@]}" -eq 0 ]; then
    echo "no sources found under $root" >&2
    exit 2
fi

# A source that includes its own moc output ("x.moc", "moc_x.cpp") gets an empty stand-in:
# the declarations come from the header, and the syntax check needs no meta-object code.
mkdir -p "$work/moc"
(cd "$root" && grep -ohE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"([^"/]*\.moc|moc_[^"/]*\.cpp)"' \
    "${sources[@]}" 2>/dev/null) | sed -E 's/.*"([^"]*)".*/\1/' | sort -u |
    while read -r name; do : >"$work/moc/$name"; done

# The version header, made from the project's version as CMake makes it.
mkdir -p "$work/generated"
version=$(sed -nE 's/^project\([^)]* VERSION ([0-9.]+).*/\1/p' "$root/CMakeLists.txt")
sed "s/@PROJECT_VERSION@/$version/" "$root/cmake/zelm_version.h.in" >"$work/generated/zelm_version.h"

flags=(-std=c++17 -fsyntax-only -w -DUNICODE -D_UNICODE -DWIN32 -D_WIN32
       -I"$root" -I"$work/generated" -I"$qt" -I"$qt/QtCore" -I"$qt/QtGui" -I"$qt/QtWidgets" -I"$qt/QtNetwork"
       -I"$qt/QtTest" -I"$work/moc")

# The flags go through a response file (GCC's @file: a backslash escapes the next
# character) so that paths with spaces or quotes stay whole.
for f in "${flags[@]}"; do
    printf '%s\n' "$f" | sed -e 's/[\\ \t"'"'"']/\\&/g'
done >"$work/flags.rsp"
mkdir -p "$work/log"

export cxx work root
check_one() {
    local src=$1
    local log="$work/log/${src//\//__}.log"
    if ! (cd "$root" && "$cxx" @"$work/flags.rsp" "$src") >"$log" 2>&1; then
        printf '%s\n' "$src" >>"$work/failed.$BASHPID"
        return 1
    fi
    rm -f "$log"
}
export -f check_one

printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$jobs" bash -c 'check_one "$1"' _
failed=$(cat "$work"/failed.* 2>/dev/null | sort)
total=${#sources[@]}
if [ -n "$failed" ]; then
    count=$(echo "$failed" | wc -l)
    while read -r src; do
        echo "=== $src does not compile for Windows:"
        head -n 30 "$work/log/${src//\//__}.log"
    done <<<"$failed"
    echo
    echo "Windows compile check: $count of $total sources fail:"
    echo "$failed" | sed 's/^/  /'
    exit 1
fi
echo "Windows compile check: all $total sources compile"
