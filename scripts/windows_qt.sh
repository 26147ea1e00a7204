#!/usr/bin/env bash
# Prints the folder of a Qt 6 built for 64-bit Windows (MinGW-w64, posix threads), making it
# first when needed:
#   1. $ZELM_WINDOWS_QT, when it names a ready prefix;
#   2. the prebuilt prefix in shared/toolchains beside the checkout ($ZELM_SHARED_DIR names
#      another shared folder), sha256 checked, unpacked once into WORK/qt;
#   3. Debian's qt6-base source built with MinGW into WORK/qt (about an hour of CPU, once).
#   scripts/windows_qt.sh WORK        (WORK: a folder of the build tree, e.g. build/windows)
# Progress goes to standard error; standard output holds the prefix alone.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mkdir -p "$1" && cd "$1" && pwd)

tarball_name=qt6.4.2-mingw-w64-x86_64-posix.tar.xz
tarball_sha256=ef33ee2e426241ea4a3e687abc8d1b90bd1ada00c3a87b2531779a0529cfe07a
qt_version=6.4.2
say() { echo "windows_qt: $*" >&2; }

ready() { [ -f "$1/lib/cmake/Qt6/Qt6Config.cmake" ] && [ -f "$1/bin/Qt6Core.dll" ]; }

if [ -n "${ZELM_WINDOWS_QT:-}" ]; then
  if ready "$ZELM_WINDOWS_QT"; then
    (cd "$ZELM_WINDOWS_QT" && pwd)
    exit 0
  fi
  say "ZELM_WINDOWS_QT=$ZELM_WINDOWS_QT is not a Qt prefix for Windows; looking elsewhere"
fi

prefix=$work/qt/qt6-win
stamp=$work/qt/.ready
if [ -f "$stamp" ] && ready "$prefix"; then
  echo "$prefix"
  exit 0
fi
rm -rf "$work/qt/qt6-win" "$stamp"
mkdir -p "$work/qt"

shared=${ZELM_SHARED_DIR:-$root/../shared}
tarball=$shared/toolchains/$tarball_name
if [ -f "$tarball" ]; then
  say "checking $tarball"
  sum=$(sha256sum "$tarball" | cut -d' ' -f1)
  if [ "$sum" != "$tarball_sha256" ]; then
    say "sha256 mismatch for $tarball: $sum, expected $tarball_sha256"
    exit 1
  fi
  say "unpacking into $work/qt"
  tar -xJf "$tarball" -C "$work/qt"
  ready "$prefix" || { say "$tarball holds no qt6-win prefix"; exit 1; }
  touch "$stamp"
  echo "$prefix"
  exit 0
fi

# No prebuilt prefix: Debian's own source, with the flags the prebuilt one was made with.
say "no prebuilt Qt in $shared/toolchains: building qtbase $qt_version from Debian's source"
src=$work/qt/src
mkdir -p "$src"
if [ ! -d "$src/qtbase" ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
    say "adding a deb-src line for Debian's main archive"
    suite=$(. /etc/os-release && echo "$VERSION_CODENAME")
    printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: %s\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
      "$suite" | $sudo tee /etc/apt/sources.list.d/zelm-deb-src.sources >/dev/null
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  fi
  (cd "$src" && apt-get source --download-only qt6-base >&2)
  dsc=$(ls "$src"/qt6-base_*.dsc | head -n 1)
  # dpkg-source checks the files against the signed .dsc and applies Debian's patches.
  (cd "$src" && dpkg-source -x "$dsc" qtbase >&2)
fi
version=$(sed -n 's/^Version: //p' "$(ls "$src"/qt6-base_*.dsc | head -n 1)")
case "$version" in
  "$qt_version"*) ;;
  *) say "Debian's qt6-base is $version, the program is built with $qt_version; trying anyway" ;;
esac
cmake -S "$src/qtbase" -B "$work/qt/build" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" -DZELM_WINDOWS_QT="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DFEATURE_pkg_config=OFF -DFEATURE_dbus=OFF -DFEATURE_opengl=OFF -DFEATURE_dynamicgl=OFF \
  -DFEATURE_vulkan=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF -DFEATURE_xml=OFF \
  -DFEATURE_tabletevent=OFF -DFEATURE_androiddeployqt=OFF -DFEATURE_openssl=OFF \
  -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF -DFEATURE_system_png=OFF \
  -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_doubleconversion=OFF >&2
cmake --build "$work/qt/build" -j "${JOBS:-$(nproc)}" >&2
cmake --install "$work/qt/build" >&2
ready "$prefix" || { say "the Qt build installed no usable prefix in $prefix"; exit 1; }
touch "$stamp"
echo "$prefix"
