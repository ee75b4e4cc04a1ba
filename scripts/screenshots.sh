#!/usr/bin/env bash
# Redraws docs/main-window.png, docs/about-box.png, docs/status-line.png (the main window
# scanning a long mount point, with the status line's tooltip) and docs/icon.png (the icon at
# each of its sizes): the windows at scale 1 on a virtual X server with the desktop's default
# font; and docs/main-window-scale2.png, the main window at scale 2. Needs the packages of
# scripts/deps.sh test.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default build/shots)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/shots}
scripts/deps.sh test
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target ui_screenshots
mkdir -p docs
QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 QT_SCALE_FACTOR=1 \
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/ui/ui_screenshots" docs
scale2=$(mktemp -d)
trap 'rm -rf "$scale2"' EXIT
QT_QPA_PLATFORM=xcb QT_ENABLE_HIGHDPI_SCALING=0 QT_SCALE_FACTOR=2 \
  xvfb-run -a -s "-screen 0 1024x768x24" "$build/tests/ui/ui_screenshots" "$scale2"
cp "$scale2/main-window.png" docs/main-window-scale2.png
