#!/usr/bin/env bash
# The real program, started as a standard user with a stand-in pkexec first on PATH: it hands
# itself to pkexec (its own path first, then the display settings, then its arguments) and
# ends with the elevated copy's exit code, before making any window.
#   check_relaunch.sh PROGRAM
set -uo pipefail
program=$(readlink -f "$1")
if [ "$(id -u)" -ne 0 ] || ! command -v setpriv >/dev/null 2>&1; then
  echo "SKIP: needs root and setpriv to start the program as another user"
  exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"
# Written from pkexec's contract: it runs the program it is given, whose exit code it returns.
cat >"$work/pkexec" <<'STANDIN'
#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done > "$RECORD"
exit "$ANSWER"
STANDIN
chmod 755 "$work/pkexec"
failures=0
for answer in 0 5; do
  record="$work/args.$answer"
  touch "$record" && chmod 666 "$record"
  env -i PATH="$work:/usr/bin:/bin" RECORD="$record" ANSWER="$answer" \
    QT_QPA_PLATFORM=minimal DISPLAY=:42 \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$program" "one arg" >"$work/out" 2>&1
  code=$?
  if [ "$code" -ne "$answer" ]; then
    echo "FAIL: with the elevated copy ending $answer the program ended $code"
    cat "$work/out"
    failures=$((failures + 1))
  fi
  expected=$(printf '%s\n' "$program" "--zelm-env=DISPLAY=:42" "--zelm-env=QT_QPA_PLATFORM=minimal" "one arg")
  if [ "$(cat "$record")" != "$expected" ]; then
    echo "FAIL: pkexec was given:"
    cat "$record"
    failures=$((failures + 1))
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "relaunch checks passed"
