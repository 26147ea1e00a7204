#!/usr/bin/env bash
# Installs what the project needs on a fresh Debian machine, and nothing when all is there.
#   scripts/setup.sh run    packages to build and start the window
#   scripts/setup.sh test   those plus the test tools (images, cross compiler, parser, fuzzer)
#                           and the Windows build's (Wine, NSIS)
#   scripts/setup.sh windows  the run packages plus the Windows cross build and its installer
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:-run}
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
          libgl-dev fonts-dejavu-core util-linux dosfstools mtools testdisk xterm xvfb xauth
          exfatprogs gdisk smartmontools clamav python3)
# The Windows build: MinGW-w64, the host Qt tools (moc, rcc, uic), xz for the prebuilt Qt,
# dpkg-dev for building Qt from Debian's source when there is none, NSIS for the installer.
if [ "$mode" = test ] || [ "$mode" = windows ]; then
  packages+=(g++-mingw-w64-x86-64-posix qt6-base-dev-tools xz-utils dpkg-dev nsis)
fi
# Its tests: 64-bit Wine alone (no i386 architecture needed), xwininfo and ImageMagick's
# import for the window's picture.
if [ "$mode" = test ]; then
  packages+=(wine wine64 x11-utils imagemagick)
fi
if [ "$mode" = test ]; then
  packages+=(g++-mingw-w64-x86-64-posix clang libclang-rt-14-dev python3 make time fdisk
            sleuthkit qemu-system-x86 qemu-utils debootstrap e2fsprogs xz-utils
            clamav-daemon clamdscan locales python3-fusepy exfat-fuse
            desktop-file-utils appstream lintian)
  # Fake sticks that claim more than they store, for the capacity probe.
  packages+=(nbdkit nbdkit-plugin-python)
  # The benchmarks' peers and counters: f3probe, strace.
  packages+=(f3 strace)
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
# Node may come from elsewhere than Debian (with its own npm); only fill a real gap.
if [ "$mode" = test ] && ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

# A comma-decimal locale, for the check that size texts keep their point under it.
if [ "$mode" = test ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi

# The PowerShell grammar for the script syntax check (npm packages, built by node-gyp).
if [ "$mode" = test ]; then
  sh tests/scripts/install_ps_parser.sh
fi

# PowerShell 7 (a .NET global tool from NuGet) runs every script of the program for real in
# tests/pwsh. Kept per user outside the tree, so a rebuild or a second checkout reuses it.
if [ "$mode" = test ]; then
  pwsh_version=7.6.9
  pwsh_dir=${ZELM_PWSH_HOME:-$HOME/.local/share/zelm-pwsh}/$pwsh_version
  if [ -x "$pwsh_dir/pwsh" ]; then
    echo "PowerShell $pwsh_version already installed in $pwsh_dir"
  elif command -v dotnet >/dev/null 2>&1; then
    dotnet tool install PowerShell --version "$pwsh_version" --tool-path "$pwsh_dir" ||
      echo "PowerShell $pwsh_version could not be installed: the real-PowerShell checks will skip"
  else
    echo "No dotnet here: PowerShell is not installed and the real-PowerShell checks will skip"
  fi
fi
