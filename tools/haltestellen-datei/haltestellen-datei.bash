# bash completion for haltestellen-datei                   -*- shell-script -*-
#
# The commands and their options are read from the tool's own help, so that
# they are the tool's: a command is a usage line "  haltestellen-datei
# BEFEHL ..." of "haltestellen-datei --help", an option a line of
# "haltestellen-datei BEFEHL --help" that begins with "--NAME", and it takes
# a value when a word in capitals follows ("--linie NAME").  Every command
# takes --help.  Which operand is which stands here, in the usage's words.

# The options of the tool $1's command $2, one a line: "--name", or
# "--name=WERT" for one that takes a value.
_haltestellen_datei_options()
{
    local line
    "$1" "$2" --help 2>/dev/null | while read -r line; do
        [[ $line =~ ^(--[[:lower:]][[:lower:]-]*)(\ ([[:upper:]][^[:space:][:lower:]]*(\.[[:lower:]]+)?))?([[:space:]]|$) ]] &&
            printf '%s\n' "${BASH_REMATCH[1]}${BASH_REMATCH[3]:+=${BASH_REMATCH[3]}}"
    done
    printf '%s\n' --help
}

# Offers what goes where the usage says $1: DATEI a record file (any
# name), a name ending in .csv a table, FEED a zip file or a folder; any
# other value (a line's name, a day, a place) is the user's to type.
_haltestellen_datei_files()
{
    case $1 in
        DATEI) _filedir ;;
        *.csv) _filedir csv ;;
        FEED) _filedir zip ;;
    esac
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

    local command=${words[1]} operands
    case $command in
        pruefen) operands=(DATEI) ;;
        export) operands=(DATEI ZIEL.csv) ;;
        import) operands=(QUELLE.csv DATEI) ;;
        gtfs) operands=(FEED DATEI) ;;
        *) return ;;
    esac
    local options names= option
    options=$(_haltestellen_datei_options "$tool" "$command")
    for option in $options; do
        [[ $option == *=* ]] && names+=" ${option%%=*}=" || names+=" $option"
    done

    # The value of an option (also "--name=value").
    for option in $options; do
        if [[ $prev == --* && $option == "$prev="* ]]; then
            _haltestellen_datei_files "${option#*=}"
            return
        fi
    done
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
        elif [[ ${words[i]} != *=* && $'\n'$options == *$'\n'"${words[i]}="* ]]; then
            i+=1
        elif [[ $command == gtfs && ${words[i]} == --uebersicht ]]; then
            operands=(FEED)
        fi
    done

    if [[ ! $ended && $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$names" -- "$cur"))
        [[ ${COMPREPLY-} == *= ]] && compopt -o nospace
        return
    fi
    _haltestellen_datei_files "${operands[operand]-}"
} &&
    complete -F _haltestellen_datei haltestellen-datei

# ex: filetype=sh
