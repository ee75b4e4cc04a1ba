# bash completion for tarnvale: the window program takes only these options.
_tarnvale()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    COMPREPLY=()
    if ((COMP_CWORD == 1)) && [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-h --help --version --search' -- "$cur"))
    fi
    return 0
}
complete -F _tarnvale tarnvale
