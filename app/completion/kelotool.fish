# fish completion for kelotool: its commands, each command's options, and the files they take.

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

set -l commands info render thumbnail uvmap sheet turntable
complete -c kelotool -f
complete -c kelotool -n "not __fish_seen_subcommand_from $commands" -l help -d 'Show the usage'
complete -c kelotool -n "not __fish_seen_subcommand_from $commands" -l version -d 'Show the version'
complete -c kelotool -n "not __fish_seen_subcommand_from $commands" -a info -d 'Counts and bounds of a mesh'
complete -c kelotool -n "not __fish_seen_subcommand_from $commands" -a render -d 'One frame drawn headless to a PNG'
complete -c kelotool -n "not __fish_seen_subcommand_from $commands" -a thumbnail -d 'A square picture of the mesh'
complete -c kelotool -n "not __fish_seen_subcommand_from $commands" -a uvmap -d 'The texture-coordinate triangles'
complete -c kelotool -n "not __fish_seen_subcommand_from $commands" -a sheet -d 'Every head mesh with every head texture'
complete -c kelotool -n "not __fish_seen_subcommand_from $commands" -a turntable -d 'The mesh turned once, animated'

# Meshes for the commands that draw one; a directory for sheet.
complete -c kelotool -n "__fish_seen_subcommand_from info render thumbnail uvmap turntable" -a "(__kelo_files skn)"
complete -c kelotool -n "__fish_seen_subcommand_from sheet" -a "(__fish_complete_directories)"
complete -c kelotool -n "__fish_seen_subcommand_from $commands" -l help -d 'Show the usage'

complete -c kelotool -n "__fish_seen_subcommand_from info" -l dump -d 'Print every vertex'

complete -c kelotool -n "__fish_seen_subcommand_from render" -l out -x -a "(__kelo_files png)" -d 'The PNG to write'
complete -c kelotool -n "__fish_seen_subcommand_from render turntable" -l texture -x -a "(__kelo_files bmp tga)" -d 'A BMP or TGA texture'
complete -c kelotool -n "__fish_seen_subcommand_from render" -l size -x -d 'The picture size, WxH'
complete -c kelotool -n "__fish_seen_subcommand_from render" -l background -x -d 'The background colour, RRGGBB'
complete -c kelotool -n "__fish_seen_subcommand_from render turntable" -l flat -d 'Flat shading'
complete -c kelotool -n "__fish_seen_subcommand_from render turntable" -l no-texturing -d 'Without the texture'
complete -c kelotool -n "__fish_seen_subcommand_from render turntable" -l wire -d 'The wire overlay'
complete -c kelotool -n "__fish_seen_subcommand_from render turntable" -l seams -d 'The texture seams'
complete -c kelotool -n "__fish_seen_subcommand_from render thumbnail turntable" -l view -x -a "front back left right top bottom" -d 'A standard view'
complete -c kelotool -n "__fish_seen_subcommand_from render thumbnail turntable" -l orthographic -d 'The orthographic projection'
complete -c kelotool -n "__fish_seen_subcommand_from render turntable" -l angle-x -x -d 'Turn about x, radians'
complete -c kelotool -n "__fish_seen_subcommand_from render turntable" -l angle-y -x -d 'Turn about y, radians'
complete -c kelotool -n "__fish_seen_subcommand_from render turntable" -l distance -x -d 'Camera distance'

complete -c kelotool -n "__fish_seen_subcommand_from thumbnail" -a "(__kelo_files png)"
complete -c kelotool -n "__fish_seen_subcommand_from thumbnail" -l size -x -d 'The side of the square picture, 1 to 4096'
complete -c kelotool -n "__fish_seen_subcommand_from thumbnail" -l max-size -x -d 'Skip meshes larger than this (K, M or G)'

complete -c kelotool -n "__fish_seen_subcommand_from uvmap" -l out -x -a "(__kelo_files png)" -d 'The template to write'
complete -c kelotool -n "__fish_seen_subcommand_from uvmap" -l size -x -d 'The side in pixels, 1 to 8192'
complete -c kelotool -n "__fish_seen_subcommand_from uvmap" -l texture -x -a "(__kelo_files bmp tga)" -d 'A texture under the lines'
complete -c kelotool -n "__fish_seen_subcommand_from uvmap" -l background -x -a none -d 'A colour under the lines, RRGGBB or none'
complete -c kelotool -n "__fish_seen_subcommand_from uvmap" -l line -x -d 'The colour of the lines, RRGGBB'

complete -c kelotool -n "__fish_seen_subcommand_from sheet" -l textures -x -a "all first" -d 'Every head texture or the first'
complete -c kelotool -n "__fish_seen_subcommand_from sheet" -l tile -x -d 'The size of one tile, WxH'
complete -c kelotool -n "__fish_seen_subcommand_from sheet" -l columns -x -d 'Tiles a row, 1 to 64'
complete -c kelotool -n "__fish_seen_subcommand_from sheet" -l background -x -d 'The tiles background, RRGGBB'
complete -c kelotool -n "__fish_seen_subcommand_from sheet" -l out -x -a "(__kelo_files png)" -d 'The sheet to write'

complete -c kelotool -n "__fish_seen_subcommand_from turntable" -l out -x -a "(__kelo_files webp)" -d 'The animation, or NAME%03d.png'
complete -c kelotool -n "__fish_seen_subcommand_from turntable" -l frames -x -d 'Frames in the turn, 1 to 999'
complete -c kelotool -n "__fish_seen_subcommand_from turntable" -l seconds -x -d 'The time the turn takes'
complete -c kelotool -n "__fish_seen_subcommand_from turntable" -l size -x -d 'The frames size, WxH'
complete -c kelotool -n "__fish_seen_subcommand_from turntable" -l background -x -a none -d 'The background, RRGGBB or none'
complete -c kelotool -n "__fish_seen_subcommand_from turntable" -l quality -x -d 'A lossy WebP, 0 to 100'
complete -c kelotool -n "__fish_seen_subcommand_from turntable" -l progress -d 'A line K/N as each frame is written'
