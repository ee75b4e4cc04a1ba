#!/usr/bin/env bash
# The catalogues of translations/ against the texts the sources mark (kit/translate.h).
# Usage: scripts/translations.sh update     brings every translations/tarnvale_LANG.ts up to the
#                                           sources: new texts come in unfinished, texts gone from
#                                           the sources go
#        scripts/translations.sh add LANG   starts translations/tarnvale_LANG.ts (de, pt_BR, ...)
#        scripts/translations.sh check      fails when a catalogue lacks a text of the sources or
#                                           holds one they no longer have (unfinished is fine)
# LUPDATE names Qt 6's lupdate when it is not /usr/lib/qt6/bin/lupdate (Debian's
# qt6-l10n-tools).
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=${LUPDATE:-/usr/lib/qt6/bin/lupdate}
# The marks' names, and no source lines in the catalogues (they would change with every edit).
options=(-silent -locations none -no-ui-lines -extensions cpp,h -source-language en
         -tr-function-alias QT_TRANSLATE_NOOP+=TV_TEXT,translate+=TranslateText)

case "${1:-}" in
  update)
    "$lupdate" "${options[@]}" -no-obsolete src -ts translations/tarnvale_*.ts
    ;;
  add)
    [ -n "${2:-}" ] || { echo "usage: $0 add LANG" >&2; exit 2; }
    ts=translations/tarnvale_$2.ts
    [ ! -e "$ts" ] || { echo "$ts exists already" >&2; exit 1; }
    "$lupdate" "${options[@]}" -target-language "$2" src -ts "$ts"
    echo "$ts: translate it with Qt Linguist (linguist $ts) or any text editor" >&2
    ;;
  check)
    scratch=$(mktemp -d)
    trap 'rm -rf "$scratch"' EXIT
    cp translations/tarnvale_*.ts "$scratch/"
    "$lupdate" "${options[@]}" src -ts "$scratch"/tarnvale_*.ts
    python3 - "$scratch" translations/tarnvale_*.ts <<'PY'
import os, sys
import xml.etree.ElementTree as ET

def messages(path):
    """(context, source) -> the translation element's type ('' when finished)."""
    out = {}
    for context in ET.parse(path).getroot().iter("context"):
        name = context.findtext("name")
        for message in context.iter("message"):
            translation = message.find("translation")
            out[(name, message.findtext("source"))] = translation.get("type", "") if translation is not None else ""
    return out

scratch, catalogues = sys.argv[1], sys.argv[2:]
failed = False
for path in catalogues:
    have = messages(path)
    now = messages(os.path.join(scratch, os.path.basename(path)))
    vanished = sorted(k for k, kind in now.items() if kind in ("vanished", "obsolete") and have.get(k) not in ("vanished", "obsolete"))
    stale = sorted(k for k, kind in have.items() if kind in ("vanished", "obsolete"))
    missing = sorted(k for k in now if k not in have)
    for what, keys in (("no longer in the sources", vanished + stale), ("not in the catalogue", missing)):
        for context, source in keys:
            print(f"{path}: {context}: {source!r} {what}", file=sys.stderr)
            failed = True
if failed:
    print("Run scripts/translations.sh update and translate what it brings in.", file=sys.stderr)
sys.exit(1 if failed else 0)
PY
    ;;
  *)
    echo "usage: $0 update | add LANG | check" >&2
    exit 2
    ;;
esac
