# bash completion for haltestellen-datei                   -*- shell-script -*-
#
# The commands and their options are read from the tool's own help, so that
# they are the tool's: a command is a usage line "  haltestellen-datei
# BEFEHL ..." of "haltestellen-datei --help", an option a line of
# "haltestellen-datei BEFEHL --help" that begins with "--NAME", and it takes
# a value when " WERT" in capitals follows.  Every command takes --help.
# What each operand is, a record file, a table or a feed, is said here.

# The options of the tool $1's command $2, one a line: "--name", or
# "--name=" for one that takes a value.
_haltestellen_datei_options()
{
    local line
    "$1" "$2" --help 2>/dev/null | while read -r line; do
        [[ $line =~ ^(--[[:lower:]][[:lower:]-]*)(\ [[:upper:]][^[:space:][:lower:]]*([[:space:]]|$))? ]] &&
            printf '%s\n' "${BASH_REMATCH[1]}${BASH_REMATCH[2]:+=}"
    done
    printf '%s\n' --help
}

_haltestellen_datei()
{
    local cur prev words cword split
    _init_completion -s || return

    local tool
    tool=$(dequote "$1")
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$("$tool" --help 2>/dev/null |
            sed -n 's/^  haltestellen-datei \([a-z][a-z]*\).*/\1/p' | uniq) --help --version" -- "$cur"))
        return
    fi

    local command=${words[1]} options kinds
    # Each operand in its place: a record file (any name), a table
    # (*.csv), a feed (a zip file or a folder).
    case $command in
        pruefen) kinds=(datei) ;;
        export) kinds=(datei csv) ;;
        import) kinds=(csv datei) ;;
        gtfs) kinds=(feed datei) ;;
        *) return ;;
    esac
    options=$(_haltestellen_datei_options "$tool" "$command")
    local valued=$'\n' option
    for option in $options; do
        [[ $option == *= ]] && valued+=$option$'\n'
    done

    # A value (a line's name, a day, a place) is the user's to type.
    [[ $prev == --* && $valued == *$'\n'$prev=$'\n'* ]] && return
    $split && return

    # Which operand the word is: options and their values are not counted,
    # and after "--" every word is an operand.
    local -i i operand=0
    local ended=
    for ((i = 2; i < cword; i++)); do
        if [[ $ended || ${words[i]} == - || ${words[i]} != -* ]]; then
            operand+=1
        elif [[ ${words[i]} == -- ]]; then
            ended=1
        elif [[ $valued == *$'\n'${words[i]}=$'\n'* ]]; then
            i+=1
        elif [[ $command == gtfs && ${words[i]} == --uebersicht ]]; then
            kinds=(feed)
        fi
    done

    if [[ ! $ended && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    case ${kinds[operand]-} in
        datei) _filedir ;;
        csv) _filedir csv ;;
        feed) _filedir zip ;;
    esac
} &&
    complete -F _haltestellen_datei haltestellen-datei

# ex: filetype=sh
