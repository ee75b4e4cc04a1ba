#!/usr/bin/env bash
# Builds the Windows stage and runs its tests under 32-bit Wine, in a Wine prefix of the build's
# own (made first with `wineboot -i`) and on a virtual X display for the window tests.
# Usage: scripts/test-windows.sh [BUILD_DIR]   (default build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build/windows}
jobs=${TV_JOBS:-$(nproc)}  # TV_JOBS: fewer on a shared machine
export TV_WINEPREFIX=$PWD/$dir/wineprefix
export WINEPREFIX=$TV_WINEPREFIX WINEARCH=win32 WINEDEBUG=-all

if [ "${2:-}" = --on-display ]; then
  rc=0
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300 || rc=$?
  wineserver -k 2>/dev/null || true  # what the tests left running in the prefix
  exit $rc
fi

scripts/deps.sh test
cmake -S . -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" -j "$jobs"
# The prefix is made before any test starts: discovery fails while Wine is still making it.
# Its Wine server is ended then: the run's own starts on the virtual display, where Wine's
# desktop must be made.
cmake/wine-run.sh cmd /c exit 0 >/dev/null 2>&1
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
exec xvfb-run -a -s "-screen 0 1024x768x24" "$0" "$dir" --on-display
