#!/usr/bin/env bash
# Installs the Debian packages Tarnvale needs to build and run, package, or test, when any is
# missing.
# Usage: scripts/deps.sh run|package|test|windows
#   windows: what building tarnvale.exe needs (MinGW-w64); test adds 32-bit Wine to run its tests.
set -euo pipefail

# qt6-wayland: the window is native on a Wayland session. qt6-tools-dev (Qt's CMake rules for
# catalogues) and qt6-l10n-tools (lrelease, lupdate): the catalogues of translations/;
# qt6-translations-l10n: Qt's own texts (the standard buttons) in the user's language.
packages=(cmake ninja-build g++ pkg-config libicu-dev qt6-base-dev qt6-base-dev-tools libgl-dev
          xdg-utils qt6-wayland qt6-tools-dev qt6-l10n-tools qt6-translations-l10n)
# nsis, zip: the release's installer and zip (scripts/release-windows.sh); unzip checks the zip.
windows=(g++-mingw-w64-i686-posix binutils-mingw-w64-i686 nsis zip unzip)
case "${1:-run}" in
  package|test)
    # CPack's DEB generator: dpkg-shlibdeps and dpkg-buildflags, and file to find the binaries.
    packages+=(dpkg-dev file)
    ;;
  windows) packages=(cmake ninja-build "${windows[@]}") ;;
esac
if [ "${1:-run}" = test ]; then
  packages+=(libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
             clang-format clang-tidy  # the sources' layout and findings (scripts/check-*.sh)
             fd-find xvfb xauth fonts-dejavu-core  # window tests measure a real font
             plocate  # the command-line benchmark's locate tool over the same paths
             libfuse3-dev fuse3  # the slow and hung mounts of the walk's tests and benchmarks
             btrfs-progs e2fsprogs xfsprogs  # the btrfs, ext4 and XFS the walk's listing tests make
             lintian appstream desktop-file-utils  # the package's, metainfo's and entry's checkers
             systemd man-db  # systemd-analyze verify of the user units, which reads their manual page
             bash-completion zsh fish  # the shells that load the completions in their test
             dbus dbus-daemon at-spi2-core python3-gi gir1.2-atspi-2.0  # a screen reader's view of the windows
             weston  # a headless Wayland compositor, whose seat has no keyboard
             "${windows[@]}" googletest wine wine32:i386  # the Windows build's tests under Wine
             fonts-wine)  # Wine's own fonts: the title bars' button glyphs in the Windows pictures
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}" >&2
# 32-bit Wine comes from Debian's i386 architecture.
if printf '%s\n' "${missing[@]}" | grep -q ':i386$' && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo[@]}" dpkg --add-architecture i386
fi
"${sudo[@]}" apt-get update -qq
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq -o DPkg::Lock::Timeout=900 \
  --no-install-recommends "${missing[@]}" >&2
