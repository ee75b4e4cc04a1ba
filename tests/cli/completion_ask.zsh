# What zsh offers at a Tab: an interactive zsh on a pseudo-terminal loads the completions of
# FUNCTION_DIR through compinit, the words are typed once its line editor reads the keyboard, Tab is
# pressed twice, and what it lists is printed. Each read waits for a mark that only the awaited
# output holds: a command's output spelt apart in its echo, and the line editor's switch to
# bracketed paste, which it makes once the terminal is its own (text typed before that would be
# read as a plain line).
# Usage: zsh -f completion_ask.zsh FUNCTION_DIR WORD...
zmodload zsh/zpty || exit 3
dir=$1
shift
editing=$'\e''\[\?2004h'  # as a pattern
zpty z 'TERM=xterm zsh -f -i'
zpty -w z "PS1='%% '; fpath=(${(q)dir} \$fpath); autoload -Uz compinit; compinit -u -D; zstyle ':completion:*' list-prompt ''; print RE''ADY"
zpty -r -m z out '*READY*' || exit 4
zpty -r -m z out "*${editing}*" || exit 5
zpty -w -n z "$*"$'\t'
zpty -w -n z $'\t'
zpty -w z $'\C-u'"print EN''DED"
zpty -r -m z out '*ENDED*' || exit 6
zpty -d z
print -r -- "$out"
