#!/usr/bin/env bash
# The bash completion of fennimar(1): what a Tab offers after each of a few command lines.
# Usage: completion_test.sh <completion script>
set -u
source "$1"
failed=0

# Completes the words as typed (the last one is the word under the cursor).
offers() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _fennimar fennimar "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    echo "${COMPREPLY[*]}"
}

expect() {
    local wanted=$1
    shift
    local got
    got=$(offers "$@")
    if [ "$got" != "$wanted" ]; then
        echo "after '$*': offered '$got', wanted '$wanted'"
        failed=1
    fi
}

expect "list lock" fennimar l
expect "paste pin pause" fennimar p
expect "search snippet sync" fennimar --json s
expect "status" fennimar sync st
expect "now" fennimar sync n
expect "--json --limit --kind --pinned --folder --help" fennimar list -
expect "link" fennimar list --kind li
expect "colour code" fennimar list --limit 5 --kind c
expect "--json --to --help" fennimar export -
expect "--json --plain --help" fennimar paste -
expect "files" fennimar list --kind f
expect "--hidden --help" fennimar --h

# From the running program, which this stands in for: what `fennimar __complete` prints.
fennimar() {
    [ "$1" = __complete ] || return 2
    case $2 in
        ids) printf '812\n811\n790\n' ;;
        folders) printf 'Work\nWork stuff\nHome\n' ;;
        keywords) printf ';sig\n;addr\n' ;;
    esac
}
expect "812 811" fennimar get 81
expect "790" fennimar --json pin 7
expect "Work Work\\ stuff" fennimar list --folder Wo
expect "\\;sig \\;addr" fennimar snippet ""
expect "" fennimar get 812 8
expect "" fennimar list 8
# Not running: nothing offered, nothing said.
fennimar() { return 3; }
expect "" fennimar get 1
[ "$failed" = 0 ] && echo "ok: the completion offers the commands, their options, the kinds and the program's ids, folders and keywords"
exit "$failed"
