#!/usr/bin/env bash
# Runs a Windows program under Wine for the build's tests: CMake's emulator for the Windows build.
# The Wine prefix is private to the build (TV_WINEPREFIX, or wineprefix/ beside the program's
# build folder's top), made on first use with `wineboot -i` under a lock, so that tests started
# in parallel never meet a prefix that is still being made. Wine's own messages are silenced.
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
    touch "$WINEPREFIX/.tv-ready"
  fi
  exec 9>&-
fi
exec wine "$@"
