# bash completion for tarnvale-find: its options, and folders after --root.
_tarnvale_find()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} i
    local IFS=$'\n'
    # After --, every word is a term.
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- ]] && return 0
    done
    # bash splits --root=DIR at the "=" (it is in COMP_WORDBREAKS): the word is then "=" right
    # after it, or DIR after "--root" "=".
    if [[ $cur == = && $prev == --root ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- ""))
        return 0
    fi
    if [[ $prev == = ]] && ((COMP_CWORD >= 2)) && [[ ${COMP_WORDS[COMP_CWORD-2]} == --root ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "$cur"))
        return 0
    fi
    case $prev in
        --root)
            compopt -o filenames 2>/dev/null
            COMPREPLY=($(compgen -d -- "$cur"))
            return 0
            ;;
        --limit)
            COMPREPLY=()
            return 0
            ;;
    esac
    # Where "=" does not break words, the word is --root=DIR whole.
    if [[ $cur == --root=* ]]; then
        compopt -o filenames 2>/dev/null
        COMPREPLY=($(compgen -d -- "${cur#--root=}"))
        return 0
    fi
    if [[ $cur == -* ]]; then
        IFS=$' \t\n'
        COMPREPLY=($(compgen -W '--all --limit --open -0 --null --reload --root --stats -h --help --version --' -- "$cur"))
    fi
    return 0
}
complete -F _tarnvale_find tarnvale-find
