# bash completion for fennimar(1): the commands, their options and the kinds of clips, and from
# the running program its clip ids, folder names and snippet keywords.

# The words the running program gives for ids, folders or keywords, one a line (none when it is
# not running); names with spaces stay whole.
_fennimar_from_program() {
    local program=$1 what=$2 cur=$3 word
    COMPREPLY=()
    while IFS= read -r word; do
        [[ $word == "$cur"* ]] && COMPREPLY+=("$(printf '%q' "$word")")
    done < <("$program" __complete "$what" 2>/dev/null)
}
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

    local commands="list search get copy paste add pin unpin delete pause resume lock unlock export import snippet sync quit help"
    local kinds="text link email colour number code path picture files"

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
        --folder)
            _fennimar_from_program "${words[0]}" folders "$cur"
            return
            ;;
        --limit)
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
        copy | paste) options+=" --plain" ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi
    if [[ $command == sync && $prev == sync ]]; then
        COMPREPLY=($(compgen -W "status now" -- "$cur"))
        return
    fi
    # The operand, once: a clip id, a snippet keyword or the file to import.
    local operands=0
    for ((i = i + 1; i < cword; i++)); do
        case ${words[i]} in
            --limit | --kind | --folder | --to) ((i++)) ;;
            -*) ;;
            *) ((operands++)) ;;
        esac
    done
    ((operands > 0)) && return
    case $command in
        get | copy | paste | pin | unpin | delete) _fennimar_from_program "${words[0]}" ids "$cur" ;;
        snippet) _fennimar_from_program "${words[0]}" keywords "$cur" ;;
        import)
            COMPREPLY=($(compgen -f -- "$cur"))
            compopt -o filenames 2>/dev/null
            ;;
    esac
}
complete -F _fennimar fennimar
