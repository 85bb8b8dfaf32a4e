# bash completion for keloviewer: its options, and a directory, mesh (.skn) or texture
# (.bmp/.tga) to show. Plain compgen only, so it works with or without bash-completion.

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

_keloviewer() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  if [[ $prev == --dir ]]; then
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$cur"))
  elif [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W "--dir --continuous --uncapped --help --version" -- "$cur"))
  else
    _kelo_files skn bmp tga
  fi
}
complete -F _keloviewer keloviewer
