#!/bin/sh
# tarnvale-find as a shell runs it, under a locale: each answer in that locale's language, the
# English source under C and in a language without a catalogue.
# Usage: find_language_check.sh TARNVALE_FIND
set -eu
find_tool=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/tree/fonts"
export XDG_STATE_HOME="$work/state" HOME="$work" LANGUAGE= LC_ALL= LC_MESSAGES=
LANG=C.UTF-8 "$find_tool" --reload --root "$work/tree"

failed=0
# expect LOCALE EXPECTED-STDERR ARGS...: the tool's message, exactly.
expect() {
  locale=$1 expected=$2
  shift 2
  got=$(LANG=$locale "$find_tool" "$@" 2>&1 >/dev/null) || true
  if [ "$got" != "$expected" ]; then
    printf 'LANG=%s tarnvale-find %s:\n  got      %s\n  expected %s\n' "$locale" "$*" "$got" "$expected"
    failed=1
  fi
}
expect de_DE.UTF-8 "zzq nicht gefunden." zzq
expect fr_FR.UTF-8 "zzq introuvable." zzq
expect C.UTF-8 "zzq not found." zzq
expect es_ES.UTF-8 "zzq not found." zzq
expect de_DE.UTF-8 "tarnvale-find: --root $work/none: diesen Ordner gibt es nicht" --reload --root "$work/none"
expect C "tarnvale-find: --root $work/none: no such folder" --reload --root "$work/none"
expect de_DE.UTF-8 "tarnvale-find: unbekannte Option --bogus
tarnvale-find: ein TERM, der mit einem Bindestrich beginnt, gehört hinter --, etwa: tarnvale-find -- --bogus
tarnvale-find: mehr darüber mit „tarnvale-find --help“" --bogus
help=$(LANG=de_DE.UTF-8 "$find_tool" --help)
case $help in
  "Aufruf: tarnvale-find "*) ;;
  *) printf 'LANG=de_DE.UTF-8 tarnvale-find --help begins:\n%s\n' "$(printf '%s\n' "$help" | head -n 2)"; failed=1 ;;
esac
[ $failed -eq 0 ] && echo "tarnvale-find speaks each locale's language"
exit $failed
