# bash completion for velmor, velmor-core and velmor-beta

# The installed package names, read from .ryn/packages.txt of the working
# directory, where velmor keeps them: the first field of each line (fields
# are the runs of text between "|").
_velmor_installed_packages()
{
    local line
    [[ -r .ryn/packages.txt ]] || return 0
    while IFS= read -r line || [[ -n $line ]]; do
        while [[ $line == '|'* ]]; do line=${line#|}; done
        line=${line%%|*}
        [[ -n $line ]] && printf '%s\n' "$line"
    done < .ryn/packages.txt
}

# Scripts and package files, and directories to reach them. Hidden ones,
# such as the .ryn that every start of velmor leaves, only for a word that
# starts with ".".
_velmor_script_files()
{
    local cur=$1 IFS=$'\n' file
    compopt -o filenames 2>/dev/null
    for file in $(compgen -f -X '!*.vl[mp]' -- "$cur") $(compgen -d -- "$cur"); do
        [[ $cur == .* || ${file##*/} != .* ]] && COMPREPLY+=("$file")
    done
}

_velmor()
{
    local cur=${COMP_WORDS[COMP_CWORD]} IFS=$' \t\n'
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        if [[ $cur == -* ]]; then
            COMPREPLY=($(compgen -W '-v --version -u -d -i' -- "$cur"))
        else
            COMPREPLY=($(compgen -W 'ryn rym' -- "$cur"))
            _velmor_script_files "$cur"
        fi
        return 0
    fi
    case ${COMP_WORDS[1]} in
        ryn)
            if ((COMP_CWORD == 2)); then
                COMPREPLY=($(compgen -W 'install i update u remove r list ls' -- "$cur"))
            elif ((COMP_CWORD == 3)); then
                case ${COMP_WORDS[2]} in
                    update | u | remove | r)
                        local IFS=$'\n'
                        COMPREPLY=($(compgen -W "$(_velmor_installed_packages)" -- "$cur"))
                        ;;
                esac
            fi
            ;;
        rym)
            ((COMP_CWORD == 2)) && COMPREPLY=($(compgen -W 'mirror list ls' -- "$cur"))
            ;;
    esac
    return 0
}

# The reduced editions take one option or one script.
_velmor_edition()
{
    local cur=${COMP_WORDS[COMP_CWORD]} IFS=$' \t\n'
    COMPREPLY=()
    ((COMP_CWORD == 1)) || return 0
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-v --version' -- "$cur"))
    else
        _velmor_script_files "$cur"
    fi
    return 0
}

complete -F _velmor velmor
complete -F _velmor_edition velmor-core velmor-beta
