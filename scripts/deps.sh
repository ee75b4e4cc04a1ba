#!/usr/bin/env bash
# Installs the Debian packages Tarnvale needs to build and run, package, or test, when any is
# missing.
# Usage: scripts/deps.sh run|package|test
set -euo pipefail

# qt6-wayland: the window is native on a Wayland session.
packages=(cmake ninja-build g++ pkg-config libicu-dev qt6-base-dev qt6-base-dev-tools libgl-dev
          libcli11-dev xdg-utils qt6-wayland)
case "${1:-run}" in
  package|test)
    # CPack's DEB generator: dpkg-shlibdeps and dpkg-buildflags, and file to find the binaries.
    packages+=(dpkg-dev file)
    ;;
esac
if [ "${1:-run}" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
             fd-find xvfb xauth fonts-dejavu-core  # window tests measure a real font
             lintian appstream desktop-file-utils  # the package's, metainfo's and entry's checkers
             systemd man-db)  # systemd-analyze verify of the user units, which reads their manual page
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
