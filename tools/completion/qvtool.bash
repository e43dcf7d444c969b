# bash completion for qvtool: commands, their subcommands and options, the
# record types and field names where they are asked for, files elsewhere.
# Installed as share/bash-completion/completions/qvtool; it needs nothing
# from the bash-completion package.

_qvtool_node_fields="Security= NodeStatus= UserStatus= SysWindow= CallersName= From= PrevCaller= UserID=
BaudRate= TimeCalled= TimeCalled.D= TimeCalled.T= PrevLogOff= PrevLogOff.D= PrevLogOff.T= TimeOff= TimeOff.D=
TimeOff.T= RequestNode=
CallerNumber= nFlags= QuoteIndex= LowestBaud= CurStatus= NumberOfCalls= LockConf1= LockConf2="

_qvtool() {
  local cur prev words=("${COMP_WORDS[@]}") cword=$COMP_CWORD
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # Values of options that take one.
  case $prev in
    --home | --out | --source)
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return ;;
    --cost | --diff | --rip | --user | --copy | --fennick)
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return ;;
    --half) mapfile -t COMPREPLY < <(compgen -W "ansi rip" -- "$cur"); return ;;
    --net) mapfile -t COMPREPLY < <(compgen -W "novell msnet" -- "$cur"); return ;;
    --key | --reclen | --minutes | --baud | --credit | --default-cost | --nodes | --bind | --guest | \
      --security | --to | --max-calls | --page-length | --name | --from | --user-id)
      return ;;
  esac

  local commands="rec isam nodelist prompts node serve demo help"
  if [ "$cword" -eq 1 ]; then
    mapfile -t COMPREPLY < <(compgen -W "$commands --help --version" -- "$cur")
    return
  fi

  local command=${words[1]} sub=${words[2]:-} list=""
  case $command in
    help) [ "$cword" -eq 2 ] && list=$commands ;;
    rec)
      case $cword in
        2) list="dump build --help" ;;
        3) list="user config modem node lang msghdr" ;;
        *) [ "$sub" = dump ] && list="--show-secrets --numeric-dates" ;;
      esac ;;
    isam)
      if [ "$cword" -eq 2 ]; then list="check dump create run --help"; else
        case $sub in
          dump) list="--key" ;;
          create) list="--reclen --key" ;;
          run) list="--net --save" ;;
        esac
      fi ;;
    nodelist)
      if [ "$cword" -eq 2 ]; then list="compile --help"; else list="--out --cost --default-cost --diff --strict"; fi ;;
    prompts)
      if [ "$cword" -eq 2 ]; then list="build dump check --help"; else
        case $sub in
          build) list="--rip" ;;
          dump) list="--half" ;;
          check) list="--rip" ;;
        esac
      fi ;;
    node)
      # qvtool node NUM COMMAND ...
      if [ "$cword" -eq 2 ]; then return; fi
      local action=${words[3]:-}
      if [ "$cword" -eq 3 ]; then list="show set login logout pool --home"; else
        case $action in
          set) compopt -o nospace 2>/dev/null; list=$_qvtool_node_fields ;;
          login) list="--minutes --baud --local --user --name --from --security --user-id --home" ;;
          pool) list="on off" ;;
          *) list="--home" ;;
        esac
      fi ;;
    serve)
      list="--bind --inetd --home --nodes --minutes --baud --credit --guest --security --user --to --copy
            --fennick --max-calls --help" ;;
    demo) list="--source --credit --hot-keys --no-hot-keys --page-length --help" ;;
    console) list="--watch --dir --list --web --token-file --home --help" ;;
  esac

  if [ -n "$list" ] && { [[ $cur == -* ]] || [[ $list != -* ]]; }; then
    mapfile -t COMPREPLY < <(compgen -W "$list" -- "$cur")
  fi
  if [ ${#COMPREPLY[@]} -eq 0 ] && [[ $cur != -* ]]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
}
complete -F _qvtool qvtool
