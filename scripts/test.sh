#!/usr/bin/env bash
# Checks that no include breaks the layers (scripts/check-layers.sh), then builds and runs every
# test: the plain build (benchmarks compiled too), the address and
# undefined-behaviour sanitizer build, the thread sanitizer build of the tests that need no
# display, the fuzz targets over their seed corpora, and the Windows build (32-bit, MinGW-w64)
# with its tests under Wine on a virtual display (scripts/test-windows.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# The tests check the English texts, the source: no catalogue of the caller's language answers
# (the tests of the catalogues set their own locale).
unset LANGUAGE LC_ALL LC_MESSAGES
export LANG=C.UTF-8
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

stage() {  # name, cmake options...
  local dir=build/$1; shift
  echo "== $dir" >&2
  cmake -S . -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
}

status=0
echo "== layers" >&2
scripts/check-layers.sh || status=1
stage test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNVALE_BENCH=ON || status=1
stage asan -DCMAKE_BUILD_TYPE=Debug -DTARNVALE_SANITIZE=address,undefined || status=1
stage tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNVALE_SANITIZE=thread -DTARNVALE_GUI=OFF || status=1
stage fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTARNVALE_FUZZ=ON \
  -DTARNVALE_TESTS=OFF -DTARNVALE_GUI=OFF || status=1
echo "== build/windows" >&2
scripts/test-windows.sh build/windows || status=1
exit $status
