#!/usr/bin/env bash
# Checks that no include breaks the layers (scripts/check-layers.sh), then builds and runs every
# test: the plain build (benchmarks compiled too), the address and undefined-behaviour sanitizer
# build, the thread sanitizer build of the tests that need no display, the fuzz targets over
# their seed corpora, and the Windows build (32-bit, MinGW-w64) with its tests under Wine on a
# virtual display (scripts/test-windows.sh). The checks of the sources' habits, clang-format's
# layout and clang-tidy's findings, run when switched on below.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh test

jobs=$(nproc)
# The habits' checks: 1 runs scripts/check-format.sh over src, tests, bench and fuzz, and
# scripts/check-tidy.sh over src's translation units of the plain build and of the Windows build.
check_format=1
check_tidy=1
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
if [ $check_format = 1 ]; then
  echo "== clang-format" >&2
  scripts/check-format.sh || status=1
fi
stage test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNVALE_BENCH=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON || status=1
if [ $check_tidy = 1 ]; then
  echo "== clang-tidy" >&2
  scripts/check-tidy.sh build/test -j "$jobs" || status=1
  # The Windows sources, read as the Windows build compiles them (its configuration suffices).
  echo "== clang-tidy build/windows-tidy" >&2
  cmake -S . -B build/windows-tidy -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null || status=1
  scripts/check-tidy.sh build/windows-tidy -j "$jobs" || status=1
fi
stage asan -DCMAKE_BUILD_TYPE=Debug -DTARNVALE_SANITIZE=address,undefined || status=1
stage tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARNVALE_SANITIZE=thread -DTARNVALE_GUI=OFF || status=1
stage fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DTARNVALE_FUZZ=ON \
  -DTARNVALE_TESTS=OFF -DTARNVALE_GUI=OFF || status=1
echo "== build/windows" >&2
scripts/test-windows.sh build/windows || status=1
exit $status
