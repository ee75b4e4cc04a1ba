#!/usr/bin/env bash
# The shell completions as a user's shells load them from an installed tree: installs the build
# into a scratch prefix, then asks bash (through bash-completion's loader), zsh (compinit, typing
# Tab on a pseudo-terminal) and fish (complete -C) what they offer for the options of both
# programs and for --root's folder. A shell that is not installed is said and skipped.
# Usage: completion_check.sh BUILD_DIR SCRATCH
set -euo pipefail
build=$1 scratch=$2
here=$(cd "$(dirname "$0")" && pwd)
rm -rf "$scratch"
mkdir -p "$scratch/work/dir one" "$scratch/work/dir2" "$scratch/home"
touch "$scratch/work/dfile"
prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
export PATH=$prefix/bin:$PATH HOME=$scratch/home XDG_CONFIG_HOME=$scratch/home XDG_DATA_DIRS=$prefix/share:/usr/share
cd "$scratch/work"
failed=0

# expect SHELL WHAT GOT WANTED...: every WANTED line is among GOT's lines; a WANTED that begins
# with ! must not be.
expect() {
  local shell=$1 what=$2 got=$3 line; shift 3
  for line in "$@"; do
    if [[ $line == !* ]]; then
      ! grep -qxF -- "${line#!}" <<<"$got" && continue
      echo "$shell, $what: offers ${line#!}"
    else
      grep -qxF -- "$line" <<<"$got" && continue
      echo "$shell, $what: does not offer $line"
    fi
    printf '  it offers:\n%s\n' "$(sed 's/^/    /' <<<"$got")"
    failed=1
  done
}
options=(--all --limit --open --null --reload --root --stats --help --version)

# bash: the completion is loaded on demand by name, as bash-completion loads it at a Tab. The
# words are the line's as bash makes them: split at blanks, and a word with "=" split again
# around it, since "=" is in bash's COMP_WORDBREAKS ("--root=d" is "--root" "=" "d", and
# "--root=" is "--root" "=").
bash_ask() {
  bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}; COMP_WORDS=(); COMPREPLY=()
    for word in "$@"; do
      if [[ $word == --*=* ]]; then
        COMP_WORDS+=("${word%%=*}" "=")
        [[ -n ${word#*=} ]] && COMP_WORDS+=("${word#*=}")
      else
        COMP_WORDS+=("$word")
      fi
    done
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    __load_completion "$1" || exit 3
    spec=$(complete -p "$1") || exit 4
    fn=${spec#*-F }; fn=${fn%% *}
    "$fn" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}"' bash "$@"
}
if [ -r /usr/share/bash-completion/bash_completion ]; then
  expect bash "tarnvale-find --" "$(bash_ask tarnvale-find --)" "${options[@]}"
  expect bash "tarnvale-find -" "$(bash_ask tarnvale-find -)" -0 -h
  expect bash "--root" "$(bash_ask tarnvale-find --reload --root d)" "dir one" dir2 '!dfile'
  expect bash "--root=" "$(bash_ask tarnvale-find --reload --root=d)" "dir one" dir2 '!dfile'
  expect bash "--root= alone" "$(bash_ask tarnvale-find --reload --root=)" "dir one" dir2 '!dfile'
  expect bash "--limit=" "$(bash_ask tarnvale-find --all --limit=)" '!dir2'
  expect bash "a term after --" "$(bash_ask tarnvale-find -- --)" '!--all'
  expect bash "tarnvale -" "$(bash_ask tarnvale -)" -h --help --version --search
else
  echo "bash-completion is not installed: bash not asked"
fi

# zsh: an interactive zsh on a pseudo-terminal, the line typed and Tab pressed (completion_ask.zsh);
# its screen output made into words, one a line.
zsh_ask() {
  timeout 60 zsh -f "$here/completion_ask.zsh" "$prefix/share/zsh/vendor-completions" "$@" |
    sed 's/\x1b\[[0-9;?]*[A-Za-z]//g; s/\r//g; s/\x07//g' | tr -s ' \t' '\n\n' | sed 's/\\//g'
}
if command -v zsh >/dev/null; then
  expect zsh "tarnvale-find --" "$(zsh_ask tarnvale-find --)" "${options[@]}"
  expect zsh "--root" "$(zsh_ask tarnvale-find --reload --root d)" dir "one/" "dir2/" '!dfile'
  expect zsh "tarnvale --" "$(zsh_ask tarnvale --)" --help --version --search '!--all'
else
  echo "zsh is not installed: zsh not asked"
fi

# fish: its own completion query, the completion autoloaded from the vendor folder.
fish_ask() { fish -c "complete -C '$*'" | cut -f1; }
if command -v fish >/dev/null; then
  expect fish "tarnvale-find --r" "$(fish_ask tarnvale-find --r)" --reload --root
  expect fish "tarnvale-find --a" "$(fish_ask tarnvale-find --a)" --all
  expect fish "--root" "$(fish_ask tarnvale-find --reload --root d)" "dir one/" dir2/ '!dfile'
  expect fish "tarnvale --" "$(fish_ask tarnvale --)" --help --version --search
else
  echo "fish is not installed: fish not asked"
fi

rm -rf "$scratch"
exit $failed
