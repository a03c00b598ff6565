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
expect "color code" fennimar list --limit 5 --kind c
expect "--json --to --help" fennimar export -
expect "--hidden --help" fennimar --h
expect "" fennimar get 12
[ "$failed" = 0 ] && echo "ok: the completion offers the commands, their options and the kinds"
exit "$failed"
