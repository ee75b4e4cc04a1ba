#!/usr/bin/env bash
# Runs a Windows program under Wine for the build's tests: CMake's emulator for the Windows build.
# The Wine prefix is private to the build (TV_WINEPREFIX, or wineprefix/ beside the program's
# build folder's top), made on first use with `wineboot -i` under a lock, so that tests started
# in parallel never meet a prefix that is still being made, with drives of known types and a
# tree holding a symbolic link, which the tests are told of. Wine's own messages are silenced.
set -euo pipefail
prefix=${TV_WINEPREFIX:-}
if [ -z "$prefix" ]; then
  dir=$(dirname "$(readlink -f "$1")")
  while [ "$dir" != / ] && [ ! -f "$dir/CMakeCache.txt" ]; do dir=$(dirname "$dir"); done
  [ "$dir" = / ] && dir=$(dirname "$(readlink -f "$1")")
  prefix=$dir/wineprefix
fi
export WINEPREFIX=$prefix
export WINEARCH=win32
export WINEDEBUG=${WINEDEBUG:--all}
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
if [ ! -f "$WINEPREFIX/.tv-ready" ]; then
  mkdir -p "$(dirname "$WINEPREFIX")"
  exec 9>"$WINEPREFIX.lock"
  flock 9
  if [ ! -f "$WINEPREFIX/.tv-ready" ]; then
    wineboot -i >/dev/null 2>&1 || true
    wineserver -w || true
    # Drives of known types beside C: for the drive tests: D: fixed, E: a CD-ROM, F: a network
    # drive, each an empty folder of the prefix's own (the system reads their types at its start).
    for drive in d:hd e:cdrom f:network; do
      letter=${drive%%:*} type=${drive#*:}
      mkdir -p "$WINEPREFIX/tv-drives/$letter"
      ln -sfn "$WINEPREFIX/tv-drives/$letter" "$WINEPREFIX/dosdevices/$letter:"
      wine reg add 'HKLM\Software\Wine\Drives' /v "$letter:" /d "$type" /f >/dev/null 2>&1 || true
    done
    # A tree holding a symbolic link to a folder, which the system reports as a reparse point.
    mkdir -p "$WINEPREFIX/drive_c/tv-link-tree/Elsewhere/Inside"
    ln -sfn Elsewhere "$WINEPREFIX/drive_c/tv-link-tree/Link"
    wineserver -k 2>/dev/null || true
    wineserver -w || true
    echo "C:3 D:3 E:5 F:4" >"$WINEPREFIX/.tv-drives"
    touch "$WINEPREFIX/.tv-ready"
  fi
  exec 9>&-
fi
# What the tests may take as known of this machine (tests/win32/services_test.cpp).
if [ -f "$WINEPREFIX/.tv-drives" ]; then
  TV_TEST_DRIVES=$(cat "$WINEPREFIX/.tv-drives")
  export TV_TEST_DRIVES
  export TV_TEST_LINK_TREE='C:\tv-link-tree'
fi
exec wine "$@"
