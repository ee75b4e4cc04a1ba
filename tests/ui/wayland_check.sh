#!/bin/sh
# Runs a command as a client of a Wayland compositor whose seat has no keyboard: weston's
# headless backend, on a socket of its own in a runtime folder of its own, with Qt's Wayland
# platform. The command's exit status is the result.
# Usage: wayland_check.sh WESTON COMMAND...
set -u
weston=$1
shift
runtime=$(mktemp -d "${TMPDIR:-/tmp}/tv-wayland-XXXXXX") || exit 1
chmod 700 "$runtime"
XDG_RUNTIME_DIR=$runtime "$weston" --backend=headless-backend.so --socket=tv-wayland --idle-time=0 \
  >"$runtime/weston.log" 2>&1 &
compositor=$!
# Ready once its socket is there (it creates the socket when it takes clients), for at most 30 s.
tries=0
while [ ! -S "$runtime/tv-wayland" ]; do
  if ! kill -0 "$compositor" 2>/dev/null || [ "$tries" -ge 300 ]; then
    echo "weston did not start:" >&2
    cat "$runtime/weston.log" >&2
    kill "$compositor" 2>/dev/null
    rm -rf "$runtime"
    exit 1
  fi
  tries=$((tries + 1))
  sleep 0.1
done
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=tv-wayland QT_QPA_PLATFORM=wayland "$@"
status=$?
kill "$compositor"
wait "$compositor" 2>/dev/null
rm -rf "$runtime"
exit $status
