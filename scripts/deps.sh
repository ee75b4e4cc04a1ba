#!/usr/bin/env bash
# Installs the Debian packages Tarnvale needs to build and test, when any is missing.
# Usage: scripts/deps.sh run|test|windows
#   windows: what building tarnvale.exe needs (MinGW-w64); test adds 32-bit Wine to run its tests.
set -euo pipefail

packages=(cmake ninja-build g++ pkg-config libicu-dev qt6-base-dev qt6-base-dev-tools libgl-dev
          libcli11-dev xdg-utils)
windows=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686)
case "${1:-run}" in
  test)
    packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
               fd-find xvfb xauth fonts-dejavu-core  # window tests measure a real font
               "${windows[@]}" googletest wine wine32:i386)  # the Windows build's tests under Wine
    ;;
  windows) packages=(cmake ninja-build "${windows[@]}") ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
# 32-bit Wine comes from Debian's i386 architecture.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=900 \
  --no-install-recommends "${missing[@]}" >&2
