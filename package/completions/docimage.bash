# bash completion for docimage: its commands, their options, and inputs.
_docimage() {
  local cur prev
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD-1]}
  if ((COMP_CWORD == 1)); then
    COMPREPLY=($(compgen -W 'build bind dump check --help --version' -- "$cur"))
    return
  fi
  case $prev in
    --from) COMPREPLY=($(compgen -W 'docsrc markdown text' -- "$cur")); return ;;
    --encoding) COMPREPLY=($(compgen -W 'utf-8 latin1 cp437' -- "$cur")); return ;;
    --links) COMPREPLY=($(compgen -W 'end inline' -- "$cur")); return ;;
    --width) return ;;
  esac
  if [[ $cur == -* ]]; then
    COMPREPLY=($(compgen -W '-o --viewer --from --encoding --cp437 --strict --wrap --width --links --force --large --classic --no-compress' -- "$cur"))
    return
  fi
  compopt -o filenames 2>/dev/null
  COMPREPLY=($(compgen -f -- "$cur"))
}
complete -F _docimage docimage
