#!/usr/bin/env bash
# Fails, naming the file and the line, on an include in src/ that breaks the layers: a lower layer
# that includes a higher one, or a layer that includes a header of a layer it does not use. The
# table below is the one src/*/CMakeLists.txt builds (each library links the layers it names and
# publishes only its own headers), so the build refuses the same includes; this check says so
# without a build, and for every platform's files at once. tests/, bench/ and fuzz/ may include
# any layer's headers and are not checked.
#
# Usage: scripts/check-layers.sh [SOURCE_FOLDER]   (the tree's src/ unless given)
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}

# layer rank uses...: the layers from the lowest up; a layer may use only layers of a lower rank
# (ui, cli and provider stand side by side, none uses another). kit/win is the kit's window part,
# used only by the layers that show windows. A layer names every layer whose headers it
# includes, as its library links each of them.
table='
kit      0
kit/win  1 kit
index    1 kit
scan     2 index kit
search   3 index kit
ui       4 kit/win scan search index kit
cli      4 search scan index kit
provider 4 search index kit
app      5 ui kit/win index kit
'

cd "$src"
# Every quoted include of the layers' sources: FILE:LINE:TEXT.
grep -rnE --include='*.h' --include='*.cpp' --include='*.rc' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' . |
  sed 's|^\./||' |
  awk -v table="$table" '
    function layer_of(path,   parts) {  # the layer a path under src/ belongs to, or ""
      split(path, parts, "/")
      if (parts[1] == "kit" && parts[2] == "win" && path ~ /^kit\/win\//) return "kit/win"
      return (parts[1] in rank) ? parts[1] : ""
    }
    function normal(path,   parts, n, i, out, k) {  # path with "." and ".." taken out
      n = split(path, parts, "/"); k = 0
      for (i = 1; i <= n; i++) {
        if (parts[i] == "." || parts[i] == "") continue
        if (parts[i] == "..") { if (k > 0) k--; else return "" ; continue }
        out[++k] = parts[i]
      }
      path = ""
      for (i = 1; i <= k; i++) path = path (i > 1 ? "/" : "") out[i]
      return path
    }
    BEGIN {
      n = split(table, rows, "\n")
      for (i = 1; i <= n; i++) {
        m = split(rows[i], f, " ")
        if (m < 2) continue
        rank[f[1]] = f[2] + 0
        direct[f[1]] = ""
        for (j = 3; j <= m; j++) direct[f[1]] = direct[f[1]] " " f[j]
      }
      # The table itself keeps the order: each layer uses only lower ones.
      for (l in direct) {
        m = split(direct[l], f, " ")
        for (j = 1; j <= m; j++)
          if (!(f[j] in rank) || rank[f[j]] >= rank[l]) {
            printf "check-layers: the table lets %s use %s, which is not below it\n", l, f[j] > "/dev/stderr"
            bad = 1
          }
      }
      # What each layer may include: its own headers and those of the layers it names.
      for (l in direct) {
        uses[l, l] = 1
        m = split(direct[l], f, " ")
        for (j = 1; j <= m; j++) uses[l, f[j]] = 1
      }
    }
    {
      file = $0; sub(/:.*/, "", file)
      rest = substr($0, length(file) + 2)
      line = rest; sub(/:.*/, "", line)
      text = substr(rest, length(line) + 2)
      target = text; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
      from = layer_of(file)
      if (from == "") next
      # A name that is no layer'"'"'s is the including file'"'"'s neighbour, if there is one.
      to = layer_of(target)
      if (to == "") {
        dir = file; sub(/[^\/]*$/, "", dir)
        beside = normal(dir target)
        if (beside == "" || system("test -e \"" beside "\"") != 0) next
        to = layer_of(beside)
        if (to == "") next
      }
      if ((from, to) in uses) next
      if (rank[to] > rank[from])
        why = "a lower layer includes a higher one"
      else
        why = from " does not use " to
      printf "src/%s:%s: %s includes \"%s\": %s\n", file, line, from, target, why
      bad = 1
    }
    END { exit bad }
  '
