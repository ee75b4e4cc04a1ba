#!/usr/bin/env bash
# Runs clang-tidy with .clang-tidy's checks over src/'s translation units (and the headers of src/
# they include), from a build folder's compile_commands.json, in parallel; fails on any finding.
# The build must have been configured with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON and built (the Qt
# sources include headers that the build generates). A MinGW-w64 build's database (the Windows
# stage's configuration) checks the Windows sources: clang reads them as that target, with the
# cross compiler's standard library.
# Usage: scripts/check-tidy.sh BUILD_DIR [-j N] [FILE_REGEX]
#   FILE_REGEX: only the translation units whose path from the tree's root matches it, as
#   'src/kit/posix/' (default: all of src/).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

build=${1:?usage: scripts/check-tidy.sh BUILD_DIR [-j N] [FILE_REGEX]}; shift
jobs=$(nproc)
if [ "${1:-}" = -j ]; then jobs=$2; shift 2; fi
# C++ units only: a Windows configuration lists its resource scripts (.rc) too.
filter="^$root/${1:-src/}.*\\.cpp$"
[ -f "$build/compile_commands.json" ] || {
  echo "check-tidy: $build/compile_commands.json is missing; configure with -DCMAKE_EXPORT_COMPILE_COMMANDS=ON" >&2
  exit 2
}

tidy=run-clang-tidy-14
command -v "$tidy" >/dev/null || tidy=run-clang-tidy
binary=clang-tidy-14
command -v "$binary" >/dev/null || binary=clang-tidy
extra=()
cxx=$(sed -n 's/^ *"command": "\([^ ]*\) .*/\1/p' "$build/compile_commands.json" | head -n 1)
case "$cxx" in
  *mingw32*)
    extra+=(-extra-arg-before=--target=i686-w64-mingw32 -extra-arg=-nostdinc++)
    while read -r dir; do extra+=("-extra-arg=-isystem$dir"); done < <(
      "$cxx" -xc++ -E -v - </dev/null 2>&1 | sed -n 's|^ \(/.*/c++.*\)$|\1|p')
    ;;
esac
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# -quiet: only the findings; .clang-tidy turns every finding into an error, so that the run's
# status says whether there was any.
status=0
# The headers' findings: those of src/'s own, not of the headers the build generates.
"$tidy" -quiet -clang-tidy-binary "$(command -v "$binary")" -p "$build" -j "$jobs" \
  -header-filter "^$root/src/" "${extra[@]}" "$filter" \
  >"$log" 2>&1 || status=1
sed -i 's/\x1b\[[0-9;]*m//g' "$log"  # without colour
# The findings, each once (a header's is told by every unit that includes it).
grep -E '^/.*: (warning|error): ' "$log" | sort -t: -k1,1 -k2,2n -k3,3n | uniq || true
if [ $status != 0 ]; then
  grep -q -E '^/.*: (warning|error): ' "$log" || cat "$log" >&2  # a failure that is not a finding
  echo "check-tidy: clang-tidy has findings (above); fix each, or mark it NOLINT(check) with the reason" >&2
fi
exit $status
