#!/usr/bin/env bash
# The Windows release as a user takes it, under Wine: scripts/release-windows.sh makes the zip
# and the installer from this build; the zip holds the two programs, the README and the licence;
# the installer, run silently without administrator rights, puts them under
# %LOCALAPPDATA%\Programs\Tarnvale with a Start-menu entry and an uninstaller that Settings
# lists; the silent uninstaller removes all of that and leaves the user's folder index.
# Usage: release_check.sh SOURCE_DIR BUILD_DIR   (run by CTest alone: it waits for the prefix's
#        every process to end)
set -euo pipefail
src=$1 build=$(readlink -f "$2")
export WINEPREFIX=${TV_WINEPREFIX:-$build/wineprefix} WINEARCH=win32 WINEDEBUG=-all
wine=("$src/cmake/wine-run.sh")
fail() { echo "release check: $*" >&2; exit 1; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
# The licence the release picks up: the sources' own, or a stand-in where it is not there yet.
licence=$src/LICENSE
if [ ! -f "$licence" ]; then
  licence=$scratch/LICENSE
  printf 'MIT License\n\nA stand-in for the check.\n' >"$licence"
fi
mapfile -t made < <(TV_LICENSE=$licence "$src/scripts/release-windows.sh" "$build")
zip=${made[0]} setup=${made[1]}
[ -f "$zip" ] && [ -f "$setup" ] || fail "the release script made no zip or installer"
name=$(basename "$zip" .zip)
version=${name#Tarnvale-}
version=${version%-win32}

want=$(printf '%s\n' "$name/" "$name/LICENSE.txt" "$name/README.md" "$name/tarnvale-find.exe" "$name/tarnvale.exe")
got=$(unzip -Z1 "$zip" | sort)
[ "$got" = "$want" ] || fail "the zip holds: $got"
unzip -q "$zip" -d "$scratch/unzipped"
cmp -s "$scratch/unzipped/$name/README.md" "$src/README.md" || fail "the zip's README is not the README"
[ "$(tr -d '\r' <"$scratch/unzipped/$name/LICENSE.txt")" = "$(cat "$licence")" ] || fail "the zip's licence differs"

winvar() { "${wine[@]}" cmd /c echo "%$1%" | tr -d '\r\n'; }
unix() { winepath -u "$1" 2>/dev/null; }
local_app=$(unix "$(winvar LOCALAPPDATA)")
programs=$(unix "$(winvar APPDATA)")/Microsoft/Windows/Start\ Menu/Programs
inst=$local_app/Programs/Tarnvale
link=$programs/Tarnvale.lnk
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnvale'
# The user's index, which the uninstaller must leave.
mkdir -p "$local_app/Tarnvale"
printf '\0\0' >"$local_app/Tarnvale/folders.dat"

"${wine[@]}" "$setup" /S || fail "the silent install failed"
for f in tarnvale.exe tarnvale-find.exe README.md LICENSE.txt Uninstall.exe; do
  [ -f "$inst/$f" ] || fail "the install lacks $f"
done
cmp -s "$inst/tarnvale-find.exe" "$scratch/unzipped/$name/tarnvale-find.exe" || fail "the installed tarnvale-find.exe differs"
[ -f "$link" ] || fail "no Start-menu entry at $link"
[ "$("${wine[@]}" "$inst/tarnvale-find.exe" --version | tr -d '\r')" = "tarnvale-find $version" ] ||
  fail "the installed tarnvale-find.exe does not run"
"${wine[@]}" reg query "$key" /v DisplayVersion 2>/dev/null | grep -q "$version" || fail "Settings does not list it"

# The uninstaller runs a copy of itself from the temporary folder and returns at once: the end of
# every process of the prefix is its end.
"${wine[@]}" "$inst/Uninstall.exe" /S || fail "the silent uninstall failed"
wineserver -w
[ ! -e "$inst" ] || fail "the uninstall left $(ls -A "$inst" | tr '\n' ' ')in $inst"
[ ! -e "$link" ] || fail "the uninstall left the Start-menu entry"
! "${wine[@]}" reg query "$key" >/dev/null 2>&1 || fail "the uninstall left the Settings entry"
[ "$(od -An -tx1 "$local_app/Tarnvale/folders.dat" | tr -d ' \n')" = 0000 ] || fail "the uninstall touched the index"
rm -rf "$local_app/Tarnvale"
echo "release check: $name.zip and $name-setup.exe install and uninstall"
