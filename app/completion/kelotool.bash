# bash completion for kelotool: its commands, each command's options, and the files they take
# (meshes .skn, textures .bmp/.tga, pictures .png, a directory for sheet). Plain compgen only,
# so it works with or without the bash-completion package.

# _kelo_files EXT...: directories, and files whose extension is one of EXT in any letter case.
# (The same in keloviewer's completion: each file is loaded alone, for its own command.)
_kelo_files() {
  local IFS=$'\n' ext pattern c ch
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -d -- "$cur"))
  for ext in "$@"; do
    pattern=
    for ((c = 0; c < ${#ext}; c++)); do
      ch=${ext:c:1}
      pattern+="[${ch,,}${ch^^}]"
    done
    COMPREPLY+=($(compgen -f -X "!*.$pattern" -- "$cur"))
  done
}

_kelotool() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W "info render thumbnail uvmap sheet turntable --help --version" -- "$cur"))
    return
  fi
  local command=${COMP_WORDS[1]} options
  case $command in
    info) options="--dump" ;;
    render) options="--out --texture --size --background --flat --no-texturing --wire --seams
                     --view --orthographic --angle-x --angle-y --distance" ;;
    thumbnail) options="--size --max-size --view --orthographic" ;;
    uvmap) options="--out --size --texture --background --line" ;;
    sheet) options="--textures --tile --columns --background --out" ;;
    turntable) options="--out --frames --seconds --size --texture --background --quality --progress
                        --flat --no-texturing --wire --seams --view --orthographic --angle-x
                        --angle-y --distance" ;;
    *) return ;;
  esac
  case $prev in
    --texture) _kelo_files bmp tga; return ;;
    --out) if [[ $command == turntable ]]; then _kelo_files webp; else _kelo_files png; fi; return ;;
    --textures) COMPREPLY=($(compgen -W "first all" -- "$cur")); return ;;
    --view) COMPREPLY=($(compgen -W "front back left right top bottom" -- "$cur")); return ;;
    --background) [[ $command == uvmap || $command == turntable ]] && COMPREPLY=($(compgen -W "none" -- "$cur")); return ;;
    --size | --max-size | --tile | --columns | --line | --angle-x | --angle-y | --distance | \
      --frames | --seconds | --quality) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    return
  fi
  case $command in
    sheet) compopt -o filenames 2>/dev/null; COMPREPLY=($(compgen -d -- "$cur")) ;;
    thumbnail) _kelo_files skn png ;;
    *) _kelo_files skn ;;
  esac
}
complete -F _kelotool kelotool
