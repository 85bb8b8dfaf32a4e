#!/usr/bin/env bash
# Runs an installed bash completion as bash would on <Tab>: Complete.sh FILE WORD...
# The words are the command line so far, the last one being completed; prints each candidate on a
# line of its own, sorted.
set -u
file=$1
shift
# shellcheck source=/dev/null
. "$file"
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_LINE="$*"
COMP_POINT=${#COMP_LINE}
function=$(complete -p "$1" | sed -E 's/.*-F ([^ ]+) .*/\1/')
"$function" "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}" | sort
