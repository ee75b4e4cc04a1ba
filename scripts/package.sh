#!/usr/bin/env bash
# Builds the Debian package: a release build with Debian's hardening flags, packed by CPack's DEB
# generator (dependencies from dpkg-shlibdeps). Progress goes to standard error; the package's
# path is printed on standard output, so that one command builds and installs it:
#   sudo apt install "$(scripts/package.sh)"
# Usage: [JOBS=N] scripts/package.sh [BUILD_DIR]   (default build/package; JOBS: parallel build jobs)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/package}
scripts/deps.sh package >&2
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)"
ldflags=$(dpkg-buildflags --get LDFLAGS)
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNVALE_TESTS=OFF \
  -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >&2
cmake --build "$build" ${JOBS:+-j "$JOBS"} >&2
rm -f "$build"/tarnvale_*.deb
(cd "$build" && cpack -G DEB) >&2
deb=$(ls "$build"/tarnvale_*.deb)
echo "$(cd "$(dirname "$deb")" && pwd)/$(basename "$deb")"
