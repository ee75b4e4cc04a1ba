#!/usr/bin/env bash
# The Windows release as a user takes it, under Wine: scripts/release-windows.sh makes the zip
# and the installer from this build; the zip holds the two programs, the Windows README (CRLF
# line ends, no pictures it does not hold) and the licence; the installer, run silently without
# administrator rights, puts them under %LOCALAPPDATA%\Programs\Tarnvale with a Start-menu entry
# and an uninstaller that Settings lists with its publisher, version and size, and touches the
# user's PATH only with /PATH, adding the folder that the uninstaller then takes off again; the
# silent uninstaller removes all of that and leaves the user's folder index.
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

want=$(printf '%s\n' "$name/" "$name/LICENSE.txt" "$name/README.txt" "$name/tarnvale-find.exe" "$name/tarnvale.exe")
got=$(unzip -Z1 "$zip" | sort)
[ "$got" = "$want" ] || fail "the zip holds: $got"
unzip -q "$zip" -d "$scratch/unzipped"
readme=$scratch/unzipped/$name/README.txt
[ "$(tr -d '\r' <"$readme")" = "$(cat "$src/packaging/windows/README.txt")" ] || fail "the zip's README is not the Windows README"
# Every line ends in CR LF, and nothing names a picture.
[ "$(grep -c $'\r$' "$readme")" = "$(wc -l <"$readme")" ] || fail "the zip's README has lines without CR LF"
! grep -q -i -E '!\[|\]\(|\.(png|jpe?g|gif|svg)' "$readme" || fail "the zip's README names pictures: $(grep -i -E '!\[|\]\(|\.(png|jpe?g|gif|svg)' "$readme")"
[ "$(tr -d '\r' <"$scratch/unzipped/$name/LICENSE.txt")" = "$(cat "$licence")" ] || fail "the zip's licence differs"

winvar() { "${wine[@]}" cmd /c echo "%$1%" | tr -d '\r\n'; }
unix() { winepath -u "$1" 2>/dev/null; }
local_app=$(unix "$(winvar LOCALAPPDATA)")
programs=$(unix "$(winvar APPDATA)")/Microsoft/Windows/Start\ Menu/Programs
inst=$local_app/Programs/Tarnvale
link=$programs/Tarnvale.lnk
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnvale'
# One value of a key, as reg shows it (the type, then the data), or nothing when it is not there.
regval() {
  "${wine[@]}" reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    awk -v n="$2" 'tolower($1) == tolower(n) { $1 = ""; sub(/^ +/, ""); print }'
}
env_key='HKCU\Environment'
# The user's index, which the uninstaller must leave, and a Path of the user's own.
mkdir -p "$local_app/Tarnvale"
printf '\0\0' >"$local_app/Tarnvale/folders.dat"
user_path='C:\tv-existing;C:\tv-other'
"${wine[@]}" reg add "$env_key" /v Path /t REG_EXPAND_SZ /d "$user_path" /f >/dev/null
trap '"${wine[@]}" reg delete "$env_key" /v Path /f >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT

installed() {  # the checks of an install, either way
  for f in tarnvale.exe tarnvale-find.exe README.txt LICENSE.txt Uninstall.exe; do
    [ -f "$inst/$f" ] || fail "the install lacks $f"
  done
  cmp -s "$inst/tarnvale-find.exe" "$scratch/unzipped/$name/tarnvale-find.exe" || fail "the installed tarnvale-find.exe differs"
  [ -f "$link" ] || fail "no Start-menu entry at $link"
  [ "$("${wine[@]}" "$inst/tarnvale-find.exe" --version | tr -d '\r')" = "tarnvale-find $version" ] ||
    fail "the installed tarnvale-find.exe does not run"
  # What Settings lists: the name, the publisher, the version and the size (KiB, as the files take).
  [ "$(regval "$key" DisplayName)" = "REG_SZ Tarnvale" ] || fail "Settings does not list it: $(regval "$key" DisplayName)"
  [ "$(regval "$key" Publisher)" = "REG_SZ Tarnvale developers" ] || fail "the entry names no publisher: $(regval "$key" Publisher)"
  [ "$(regval "$key" DisplayVersion)" = "REG_SZ $version" ] || fail "the entry names no version: $(regval "$key" DisplayVersion)"
  local size kib
  size=$(regval "$key" EstimatedSize)
  [[ "$size" =~ ^REG_DWORD\ 0x[0-9a-fA-F]+$ ]] || fail "the entry gives no size: $size"
  kib=$(( $(du -sk --apparent-size "$inst" | cut -f1) ))
  (( ${size#REG_DWORD } >= kib * 9 / 10 && ${size#REG_DWORD } <= kib * 11 / 10 + 4 )) ||
    fail "the entry's size $size is not the install's $kib KiB"
}
uninstall() {
  # The uninstaller runs a copy of itself from the temporary folder and returns at once: the end
  # of every process of the prefix is its end.
  "${wine[@]}" "$inst/Uninstall.exe" /S || fail "the silent uninstall failed"
  wineserver -w
  [ ! -e "$inst" ] || fail "the uninstall left $(ls -A "$inst" | tr '\n' ' ')in $inst"
  [ ! -e "$link" ] || fail "the uninstall left the Start-menu entry"
  ! "${wine[@]}" reg query "$key" >/dev/null 2>&1 || fail "the uninstall left the Settings entry"
  [ "$(od -An -tx1 "$local_app/Tarnvale/folders.dat" | tr -d ' \n')" = 0000 ] || fail "the uninstall touched the index"
  [ "$(regval "$env_key" Path)" = "REG_EXPAND_SZ $user_path" ] || fail "the user's Path is now: $(regval "$env_key" Path)"
}

# Without /PATH: the Path stays as it was.
"${wine[@]}" "$setup" /S || fail "the silent install failed"
wineserver -w
installed
[ "$(regval "$env_key" Path)" = "REG_EXPAND_SZ $user_path" ] || fail "the install without /PATH changed the Path: $(regval "$env_key" Path)"
uninstall

# With /PATH: the folder at the end of the Path, so that a new console finds tarnvale-find by
# name; the uninstaller takes that entry off and leaves the others as they were.
"${wine[@]}" "$setup" /S /PATH || fail "the silent install with /PATH failed"
wineserver -w
installed
inst_win=$(winvar LOCALAPPDATA)'\Programs\Tarnvale'
[ "$(regval "$env_key" Path)" = "REG_EXPAND_SZ $user_path;$inst_win" ] || fail "the install with /PATH gave the Path: $(regval "$env_key" Path)"
[ "$("${wine[@]}" cmd /c tarnvale-find --version | tr -d '\r')" = "tarnvale-find $version" ] ||
  fail "a new console does not find tarnvale-find"
uninstall

# With /PATH and no Path of the user's own: the Path is the folder alone, and goes with it.
"${wine[@]}" reg delete "$env_key" /v Path /f >/dev/null
"${wine[@]}" "$setup" /S /PATH || fail "the silent install with /PATH failed"
wineserver -w
[ "$(regval "$env_key" Path)" = "REG_EXPAND_SZ $inst_win" ] || fail "the install with /PATH gave the Path: $(regval "$env_key" Path)"
"${wine[@]}" "$inst/Uninstall.exe" /S || fail "the silent uninstall failed"
wineserver -w
[ -z "$(regval "$env_key" Path)" ] || fail "the uninstall left the Path: $(regval "$env_key" Path)"

rm -rf "$local_app/Tarnvale"
echo "release check: $name.zip and $name-setup.exe install and uninstall, with and without /PATH"
