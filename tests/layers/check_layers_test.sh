#!/usr/bin/env bash
# scripts/check-layers.sh passes the tree as it is, and names the file, the line and the reason
# of each include planted into a copy of it that breaks the layers; one that keeps them passes.
# Usage: check_layers_test.sh SOURCE_DIR SCRATCH_DIR
set -uo pipefail
source_dir=$1
scratch=$2
check=$source_dir/scripts/check-layers.sh
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

if ! out=$("$check" "$source_dir/src" 2>&1); then
  fail "the tree breaks its layers:"; echo "$out" >&2
fi

rm -rf "$scratch"
mkdir -p "$scratch"
cp -r "$source_dir/src" "$scratch/src"

# file | line planted at its end | what the check must say ("" : it must pass)
while IFS='|' read -r file line want; do
  [ -n "$file" ] || continue
  cp "$scratch/src/$file" "$scratch/saved"
  echo "$line" >>"$scratch/src/$file"
  at=$(wc -l <"$scratch/src/$file")
  out=$("$check" "$scratch/src" 2>&1); rc=$?
  if [ -z "$want" ]; then
    [ $rc -eq 0 ] && [ -z "$out" ] || fail "$file: '$line' was refused: $out"
  else
    expected="src/$file:$at: $want"
    [ $rc -ne 0 ] || fail "$file: '$line' passed"
    [ "$out" = "$expected" ] || fail "$file: '$line' said '$out', not '$expected'"
  fi
  cp "$scratch/saved" "$scratch/src/$file"
done <<'CASES'
index/entry_set.h|#include "ui/about_dlg.h"|index includes "ui/about_dlg.h": a lower layer includes a higher one
kit/cstring.cpp|#include "index/folder_index.h"|kit includes "index/folder_index.h": a lower layer includes a higher one
kit/path.h|#include "kit/win/dialog.h"|kit includes "kit/win/dialog.h": a lower layer includes a higher one
kit/win/dialog.cpp|#include "app/folder_search_app.h"|kit/win includes "app/folder_search_app.h": a lower layer includes a higher one
scan/walk.cpp|#include "search/search.h"|scan includes "search/search.h": a lower layer includes a higher one
search/search.h|#include "scan/walk.h"|search includes "scan/walk.h": search does not use scan
search/search.cpp|#include "../scan/walk.h"|search includes "../scan/walk.h": search does not use scan
cli/help.cpp|#include "kit/win/dialog.h"|cli includes "kit/win/dialog.h": cli does not use kit/win
provider/main.cpp|#include "cli/help.h"|provider includes "cli/help.h": provider does not use cli
ui/find.cpp|#include "provider/shown_path.h"|ui includes "provider/shown_path.h": ui does not use provider
app/main.cpp|  #  include "search/search.h"  // through the window only|app includes "search/search.h": app does not use search
app/main.cpp|#include "kit/win/dialog.h"|
ui/find.cpp|#include "scan/walk.h"|
kit/win/dialog.cpp|#include "kit/win32/system.h"|
CASES

rm -rf "$scratch"
[ $failures -eq 0 ] && echo "all cases passed"
exit $((failures != 0))
