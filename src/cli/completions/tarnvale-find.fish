# fish completion for tarnvale-find: its options, and folders after --root.
complete -c tarnvale-find -f
complete -c tarnvale-find -s h -l help -d 'Print a summary of the options and exit'
complete -c tarnvale-find -l version -d 'Print the version and exit'
complete -c tarnvale-find -l all -d 'Print every existing match of each term'
complete -c tarnvale-find -l limit -x -d 'With --all: at most N matches per term'
complete -c tarnvale-find -l open -d 'Also open each first match in the file browser'
complete -c tarnvale-find -s 0 -l null -d 'End each path with a NUL byte'
complete -c tarnvale-find -l reload -d 'Rebuild the index, then answer any term'
complete -c tarnvale-find -l root -x -a '(__fish_complete_directories (commandline -ct))' -d 'With --reload: walk a folder as a root'
complete -c tarnvale-find -l stats -d 'Print what the index store holds'
