#!/usr/bin/env bash
# Builds tarnvale.exe, the 32-bit Windows program, and its console companion tarnvale-find.exe on
# Debian with MinGW-w64: each one executable with no DLLs beside it (scripts/release-windows.sh
# makes the zip and the installer of them).
# Usage: scripts/build-windows.sh [BUILD_DIR]   (default build/windows-release)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/windows-release}
scripts/deps.sh windows
cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
  -DTARNVALE_TESTS=OFF >/dev/null
cmake --build "$build" --target tarnvale tarnvale-find
echo "$build/src/app/tarnvale.exe"
echo "$build/src/cli/tarnvale-find.exe"
