#!/usr/bin/env bash
# Makes the Windows release on Debian: a zip of tarnvale.exe, tarnvale-find.exe, the Windows
# README (packaging/windows/README.txt) and the licence, and a per-user installer made with NSIS
# (Start-menu entry, uninstaller, the programs' folder on the user's PATH when chosen, no
# administrator rights), both written to BUILD_DIR/release/.
# Usage: scripts/release-windows.sh [BUILD_DIR]   (default build/windows-release; an existing
#        Windows build folder, such as the test stage's, is used as it is configured)
# The licence is the file LICENSE at the top of the sources (TV_LICENSE names another); without
# one, the release holds no licence file and a warning says so.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath -m "${1:-build/windows-release}")
scripts/deps.sh windows
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DCMAKE_BUILD_TYPE=Release \
    -DTARNVALE_TESTS=OFF >/dev/null
fi
cmake --build "$build" --target tarnvale tarnvale-find >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
name=Tarnvale-$version-win32
out=$build/release
stage=$out/$name
rm -rf "$stage" "$out/$name.zip" "$out/$name-setup.exe"
mkdir -p "$stage"
for exe in src/app/tarnvale.exe src/cli/tarnvale-find.exe; do
  i686-w64-mingw32-strip -o "$stage/$(basename "$exe")" "$build/$exe"
done
# Windows' text tools want CRLF line ends.
crlf() { sed 's/\r*$/\r/' "$1" >"$2"; }
crlf packaging/windows/README.txt "$stage/README.txt"
licence=${TV_LICENSE:-LICENSE}
nsis_licence=()
if [ -f "$licence" ]; then
  crlf "$licence" "$stage/LICENSE.txt"
  nsis_licence=(-DHAVE_LICENSE)
else
  echo "release-windows.sh: warning: no licence file ($licence): the release holds none" >&2
fi
(cd "$out" && zip -q -r -X "$name.zip" "$name")
makensis -V2 -DVERSION="$version" -DSTAGE="$stage" -DICON="$PWD/src/ui/res/icons/tarnvale.ico" \
  -DOUTFILE="$out/$name-setup.exe" "${nsis_licence[@]}" packaging/windows/tarnvale.nsi >/dev/null
echo "$out/$name.zip"
echo "$out/$name-setup.exe"
