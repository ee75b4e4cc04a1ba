# fish completion for tarnvale: the window program takes only these options.
complete -c tarnvale -f
complete -c tarnvale -s h -l help -d 'Print a summary and exit'
complete -c tarnvale -l version -d 'Print the version and exit'
complete -c tarnvale -l search -r -d 'Open the window with TEXT in its search field'
