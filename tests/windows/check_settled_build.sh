#!/usr/bin/env bash
# scripts/settled_build.sh against a small C program built by CMake and Ninja, whose header
# is saved again while its one object compiles (the compiler has read the old text, the
# object is written after the header):
#   - a plain cmake --build leaves the object made from the old header, and Ninja has no
#     work to do (the fault the script mends; without it the check skips);
#   - settled_build.sh names the header and makes the program again from the new text;
#   - a build during which nothing changed runs once and touches nothing.
#   check_settled_build.sh SOURCE_ROOT
set -euo pipefail
root=$(cd "${1:?usage: check_settled_build.sh SOURCE_ROOT}" && pwd)
settled=$root/scripts/settled_build.sh
for tool in cmake ninja cc git; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is missing"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# A checkout whose compiler launcher, on its first compile, saves the header again after
# the compile has read it and then writes the object (as a merge during a build does).
make_checkout() {  # DIR
  local dir=$1
  mkdir -p "$dir"
  cat >"$dir/CMakeLists.txt" <<'EOF'
cmake_minimum_required(VERSION 3.16)
project(settle LANGUAGES C)
add_executable(answer answer.c)
EOF
  printf '#include <stdio.h>\n#include "answer.h"\nint main(void) { printf("%%d\\n", ANSWER); return 0; }\n' >"$dir/answer.c"
  echo '#define ANSWER 1' >"$dir/answer.h"
  cat >"$dir/launch.sh" <<'EOF'
#!/bin/sh
# Compiles, then (once) saves the header anew before the object's time is set.
"$@" || exit
out=
prev=
for arg in "$@"; do
  [ "$prev" = -o ] && out=$arg
  prev=$arg
done
if [ ! -e "$SETTLE_MARK" ]; then
  : >"$SETTLE_MARK"
  sleep 0.05
  echo '#define ANSWER 2' >"$SETTLE_SOURCE/answer.h"
  sleep 0.05
  touch "$out"
fi
EOF
  chmod +x "$dir/launch.sh"
  git -C "$dir" init -q
  printf '/build/\n' >"$dir/.gitignore"
  git -C "$dir" add -A
  cmake -S "$dir" -B "$dir/build" -G Ninja -DCMAKE_C_COMPILER_LAUNCHER="$dir/launch.sh" \
    >/dev/null
}
answer() { "$1/build/answer"; }

# Plain cmake --build: the fixture shows the fault, or there is nothing to mend here.
plain=$work/plain
make_checkout "$plain"
SETTLE_MARK=$plain/build/mark SETTLE_SOURCE=$plain cmake --build "$plain/build" >/dev/null
if [ "$(answer "$plain")" != 1 ] || ! ninja -C "$plain/build" -n | grep -q 'no work to do'; then
  echo "SKIP: this Ninja makes an object again when its header changed during the compile"
  exit 77
fi
echo "plain build: the object keeps the header's old text (answer 1, Ninja has no work to do)"

# The same through settled_build.sh.
settled_dir=$work/settled
make_checkout "$settled_dir"
log=$work/settled.log
if ! SETTLE_MARK=$settled_dir/build/mark SETTLE_SOURCE=$settled_dir \
  bash "$settled" "$settled_dir" "$settled_dir/build" >"$log" 2>&1; then
  fail "settled_build.sh failed: $(tail -5 "$log")"
fi
got=$(answer "$settled_dir")
[ "$got" = 2 ] || fail "settled build: answer $got, expected 2 (the header's new text)"
grep -q 'made again: answer.h' "$log" || fail "settled build does not name answer.h: $(cat "$log")"
ninja -C "$settled_dir/build" -n | grep -q 'no work to do' ||
  fail "settled build left work to do"

# Nothing changed during the build: one pass, nothing touched.
quiet=$work/quiet
make_checkout "$quiet"
: >"$quiet/build/mark"
before=$(stat -c %y "$quiet/answer.h" "$quiet/answer.c")
SETTLE_MARK=$quiet/build/mark SETTLE_SOURCE=$quiet bash "$settled" "$quiet" "$quiet/build" >"$log" 2>&1 ||
  fail "settled_build.sh failed: $(tail -5 "$log")"
! grep -q 'made again' "$log" || fail "a quiet build was made again: $(cat "$log")"
[ "$before" = "$(stat -c %y "$quiet/answer.h" "$quiet/answer.c")" ] ||
  fail "a quiet build touched the sources"
[ "$(answer "$quiet")" = 1 ] || fail "quiet build: answer $(answer "$quiet"), expected 1"

if [ "$failures" -gt 0 ]; then
  exit 1
fi
echo "PASS: settled_build.sh makes again what a header saved during its compile left old"
