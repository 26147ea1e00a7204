#!/usr/bin/env bash
# cmake --build, made again while files of the checkout changed during a pass:
#   scripts/settled_build.sh SOURCE TREE [cmake --build options...]
# Ninja (1.11) takes an object for up to date when it is newer than its inputs, so a header
# saved while a compile that had already read it ran (a merge or checkout during a build)
# leaves that object made from the old text for good: one program then holds two layouts
# of a class, and a virtual call lands in the wrong slot. Files of SOURCE (git's tracked and
# unignored ones) changed during a pass are touched, which makes everything made from them
# again in the next pass.
set -euo pipefail
source_dir=$(cd "${1:?usage: settled_build.sh SOURCE TREE [cmake --build options...]}" && pwd)
tree=${2:?usage: settled_build.sh SOURCE TREE [cmake --build options...]}
shift 2

if ! git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  exec cmake --build "$tree" "$@"
fi

stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT
# Files of the checkout newer than the stamp, NUL-separated, relative to SOURCE.
changed_files() {
  (cd "$source_dir" && git ls-files -z -co --exclude-standard |
    xargs -0 -r sh -c 'find "$@" -maxdepth 0 -newer "$0" -print0 2>/dev/null || true' "$stamp")
}

for pass in 1 2 3; do
  touch "$stamp"
  cmake --build "$tree" "$@"
  mapfile -d '' changed < <(changed_files)
  [ "${#changed[@]}" -gt 0 ] || exit 0
  echo "settled_build: changed during the build, made again: ${changed[*]}" >&2
  (cd "$source_dir" && touch -c -- "${changed[@]}")
done
echo "settled_build: files still change during every build; stopped after $pass passes" >&2
exit 1
