#!/usr/bin/env bash
# The bash completion of telvane-cli against the program itself: commands, options as its
# --help lists them, values, and file names by type.
#   completion_test.sh COMPLETION_FILE BIN_DIR
set -uo pipefail
completion=$1 bindir=$2
source /usr/share/bash-completion/bash_completion
source "$completion"
PATH=$bindir:$PATH
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" && touch letter.pdf scan.BMP fax.APF notes.txt photo.jpg other.dat

complete_line() {
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMP_LINE="$*"
    COMP_POINT=${#COMP_LINE}
    COMPREPLY=()
    _telvane_cli
    printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}

failed=0
check() { # expected words, then the command line
    local expected=$1
    shift
    local got
    got=$(complete_line "$@")
    if [[ $got != "$expected" ]]; then
        echo "'$*': expected '$expected', got '$got'"
        failed=1
    fi
}

check "--help convert export info render send" telvane-cli ""
check "send" telvane-cli se
check "--attempts" telvane-cli send --att
check "1 2 2.0 auto" telvane-cli send --class ""
check "12000 14400" telvane-cli send --max-rate 1
check "mh mmr mr" telvane-cli send --coding m
check "--no-ecm" telvane-cli send --no
check "fax.APF" telvane-cli info ""
check "fax.APF letter.pdf notes.txt photo.jpg scan.BMP" telvane-cli send ""
check "--pad --pages" telvane-cli convert --p
check "fax.APF" telvane-cli convert letter.pdf -o ""
exit $failed
