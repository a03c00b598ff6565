# bash completion for fennimar(1): the commands, their options and the kinds of clips.
_fennimar() {
    local cur prev words cword
    if declare -F _init_completion >/dev/null; then
        _init_completion || return
    else
        cur=${COMP_WORDS[COMP_CWORD]}
        prev=${COMP_WORDS[COMP_CWORD - 1]}
        words=("${COMP_WORDS[@]}")
        cword=$COMP_CWORD
    fi

    local commands="list search get copy paste add pin unpin delete pause resume lock unlock export snippet sync help"
    local kinds="text link email color number code path image"

    case $prev in
        --kind)
            COMPREPLY=($(compgen -W "$kinds" -- "$cur"))
            return
            ;;
        --to)
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
            return
            ;;
        --limit | --folder)
            return
            ;;
    esac

    # The command is the first word that is not an option.
    local command="" i
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --limit | --kind | --folder | --to) ((i++)) ;;
            -*) ;;
            *)
                command=${words[i]}
                break
                ;;
        esac
    done

    if [[ -z $command ]]; then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W "--hidden --quick --show --json --help --version" -- "$cur"))
        else
            COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        fi
        return
    fi

    local options="--json"
    case $command in
        list) options+=" --limit --kind --pinned --folder" ;;
        search) options+=" --limit" ;;
        export) options+=" --to" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
    elif [[ $command == sync && $prev == sync ]]; then
        COMPREPLY=($(compgen -W "status now" -- "$cur"))
    fi
}
complete -F _fennimar fennimar
