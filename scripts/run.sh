#!/usr/bin/env bash
# Builds Tarnvale (release) and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/deps.sh run
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNVALE_TESTS=OFF >/dev/null
cmake --build build/release --target tarnvale
exec build/release/src/app/tarnvale "$@"
