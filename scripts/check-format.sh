#!/usr/bin/env bash
# Checks that the C++ sources keep the layout of .clang-format: lists each file clang-format
# would change, with the change, and fails when there is any.
# Usage: scripts/check-format.sh [--fix] [FILE|FOLDER...]   (default: src tests bench fuzz)
#   --fix  rewrites the files in place instead (the one command that formats the tree).
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format-14
command -v "$format" >/dev/null || format=clang-format
fix=0
if [ "${1:-}" = --fix ]; then fix=1; shift; fi
[ $# -gt 0 ] || set -- src tests bench fuzz

mapfile -d '' files < <(find "$@" -type f \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z)
[ ${#files[@]} -gt 0 ] || exit 0
if [ $fix = 1 ]; then
  printf '%s\0' "${files[@]}" | xargs -0 -n 20 -P "$(nproc)" "$format" --style=file -i
  exit 0
fi

status=0
for f in "${files[@]}"; do
  if ! "$format" --style=file "$f" | diff -u --label "$f" --label "$f (formatted)" "$f" -; then
    status=1
  fi
done
[ $status = 0 ] || echo "check-format: the files above differ from .clang-format's layout;" \
  "scripts/check-format.sh --fix formats them" >&2
exit $status
