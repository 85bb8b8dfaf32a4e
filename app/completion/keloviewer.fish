# fish completion for keloviewer: its options, and a directory, mesh or texture to show.

# Directories, and files with one of the given extensions in any letter case (the same function
# is in the other program's file: each file is loaded alone, for its own command).
function __kelo_files
    set -l token (commandline -ct)
    for path in $token*
        if test -d $path
            echo $path/
        else if string match -qir -- '\.('(string join '|' $argv)')$' $path
            echo $path
        end
    end
end

complete -c keloviewer -f
complete -c keloviewer -l help -d 'Show the usage'
complete -c keloviewer -l version -d 'Show the version'
complete -c keloviewer -l dir -x -a "(__fish_complete_directories)" -d 'List the skins of a directory at start'
complete -c keloviewer -l uncapped -d 'Draw frames as fast as they come'
complete -c keloviewer -a "(__kelo_files skn bmp tga)"
