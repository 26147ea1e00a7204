#!/usr/bin/env bash
# The Windows build, cross-compiled with MinGW-w64 against a Qt for Windows
# (scripts/windows_qt.sh), in BUILD/windows:
#   scripts/windows_build.sh BUILD            both programs, their folder with DLLs and
#                                             plugins (BUILD/windows/bundle) and the installer
#                                             (BUILD/windows/zelm-usb-inspector-VERSION-setup.exe)
#   scripts/windows_build.sh BUILD TARGET...  only these targets (the Wine tests use it)
# JOBS sets the parallel jobs (default: all cores).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:?usage: windows_build.sh BUILD [TARGET...]}
shift
work=$(mkdir -p "$build/windows" && cd "$build/windows" && pwd)
jobs=${JOBS:-$(nproc)}

qt=$("$root/scripts/windows_qt.sh" "$work")
tree=$work/build
if [ ! -f "$tree/build.ninja" ] || [ "$(sed -n 's/^ZELM_WINDOWS_QT:[A-Z]*=//p' "$tree/CMakeCache.txt")" != "$qt" ]; then
  cmake -S "$root" -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DZELM_WINDOWS_QT="$qt" >/dev/null
fi

# A checkout changed during a build (a merge) would otherwise leave objects of the old text.
if [ $# -gt 0 ]; then
  "$root/scripts/settled_build.sh" "$root" "$tree" -j "$jobs" --target "$@"
  exit 0
fi

"$root/scripts/settled_build.sh" "$root" "$tree" -j "$jobs" --target zelm-usb-inspector zelm-fat32
bundle=$work/bundle
rm -rf "$bundle"
cmake --install "$tree" --prefix "$bundle" >/dev/null
echo "Windows program folder: $bundle"

# The installer lists the folder's files one by one (installed, then removed by the uninstaller).
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
files=$work/installer_files.nsh
unfiles=$work/installer_unfiles.nsh
: >"$files"
: >"$unfiles"
(cd "$bundle" && find . -type d ! -name . | sed 's|^\./||' | sort) >"$work/installer_dirs.txt"
(cd "$bundle" && find . -type f | sed 's|^\./||' | sort) | while IFS= read -r rel; do
  dir=$(dirname "$rel")
  win_dir=${dir//\//\\}
  if [ "$dir" = . ]; then
    echo "SetOutPath \"\$INSTDIR\"" >>"$files"
  else
    echo "SetOutPath \"\$INSTDIR\\$win_dir\"" >>"$files"
  fi
  echo "File \"$bundle/$rel\"" >>"$files"
  echo "Delete \"\$INSTDIR\\${rel//\//\\}\"" >>"$unfiles"
done
# Deepest folders first, each removed only when empty.
sort -r "$work/installer_dirs.txt" | while IFS= read -r dir; do
  echo "RMDir \"\$INSTDIR\\${dir//\//\\}\"" >>"$unfiles"
done
installer=$work/zelm-usb-inspector-$version-setup.exe
makensis -V2 -DCOMPRESSOR=${ZELM_NSIS_COMPRESSOR:-lzma} -DVERSION="$version" -DBUNDLE="$bundle" -DFILES="$files" -DUNFILES="$unfiles" \
  -DOUTFILE="$installer" -DICON="$root/assets/zelm_usb.ico" "$root/packaging/windows/installer.nsi"
echo "Windows installer: $installer"
