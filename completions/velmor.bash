# bash completion for velmor, velmor-core, velmor-beta, velmor-lint,
# velmor-lint-core, velmor-lint-beta, velmor-lsp, velmor-lsp-core,
# velmor-lsp-beta and velmor-repo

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

# Scripts and package files (or the files that the pattern $2 keeps), and
# directories to reach them. Hidden ones, such as the .ryn that every start
# of velmor leaves, only for a word that starts with ".".
_velmor_script_files()
{
    local cur=$1 IFS=$'\n' file
    compopt -o filenames 2>/dev/null
    for file in $(compgen -f -X "${2:-!*.vl[mp]}" -- "$cur") $(compgen -d -- "$cur"); do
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

# velmor-lint's rules, as its rule table names them (velmor-lint --list-rules).
_velmor_lint_rules="unknown-character unterminated-string string-too-long too-many-tokens edition-construct
misplaced-header unclosed-header syntax-error reserved-word undefined-variable result-before-builtin argument-kind
var-in-loop redeclaration string-comparison unchanging-condition unclosed-block multiline-string too-many-variables
unused-variable bad-suppression"

# The word under the cursor as typed: bash splits COMP_WORDS at "=" and the
# other word-break characters, so it is read from the line up to the cursor.
_velmor_typed_word()
{
    local line=${COMP_LINE:0:COMP_POINT}
    printf '%s' "${line##*[[:space:]]}"
}

# Bash puts a candidate in place of the text after the last word-break
# character of the word only, so what comes before that is cut off.
_velmor_after_word_break()
{
    local cur=$1 kept=
    [[ -n ${COMP_WORDBREAKS-} ]] && kept=${cur%"${cur##*[$COMP_WORDBREAKS]}"}
    COMPREPLY=("${COMPREPLY[@]/#"$kept"/}")
}

# velmor-lint [OPTION]... FILE...: --format=, --edition=, --disable=,
# --ignore= and --select= take their values in the same word, the last
# three a list of rules; --stdin-filename takes a name in the next word.
_velmor_lint()
{
    local cur IFS=$' \t\n' word values prefix
    cur=$(_velmor_typed_word)
    COMPREPLY=()
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        [[ $word == -- ]] && { _velmor_script_files "$cur" '!*.vlm'; return 0; }
    done
    case $cur in
        --format=*) prefix=--format= values='text json' ;;
        --edition=*) prefix=--edition= values='full core beta' ;;
        --disable=*,* | --ignore=*,* | --select=*,*) prefix=${cur%,*}, values=$_velmor_lint_rules ;;
        --disable=* | --ignore=* | --select=*) prefix=${cur%%=*}= values=$_velmor_lint_rules ;;
        -*)
            COMPREPLY=($(compgen -W '--format= --disable= --ignore= --select= --edition= --stdin-filename
                --list-rules --version -h --help --' -- "$cur"))
            [[ ${COMPREPLY[*]} == *= ]] && compopt -o nospace 2>/dev/null
            _velmor_after_word_break "$cur"
            return 0
            ;;
        *)
            _velmor_script_files "$cur" '!*.vlm'
            return 0
            ;;
    esac
    COMPREPLY=($(compgen -P "$prefix" -W "$values" -- "${cur#"$prefix"}"))
    _velmor_after_word_break "$cur"
    return 0
}

# velmor-repo --check DIR, --index DIR, -h or --help.
_velmor_repo()
{
    local cur=${COMP_WORDS[COMP_CWORD]} IFS=$'\n' dir
    COMPREPLY=()
    if ((COMP_CWORD == 1)); then
        COMPREPLY=($(compgen -W $'--check\n--index\n-h\n--help' -- "$cur"))
    elif ((COMP_CWORD == 2)) && [[ ${COMP_WORDS[1]} == --check || ${COMP_WORDS[1]} == --index ]]; then
        compopt -o filenames 2>/dev/null
        for dir in $(compgen -d -- "$cur"); do
            [[ $cur == .* || ${dir##*/} != .* ]] && COMPREPLY+=("$dir")
        done
    fi
    return 0
}

# velmor-lsp [--stdio] [--edition=full|core|beta], --version, -h or
# --help: editors start it, people ask it only these.
_velmor_lsp()
{
    local cur IFS=$' \t\n'
    cur=$(_velmor_typed_word)
    COMPREPLY=()
    if [[ $cur == --edition=* ]]; then
        COMPREPLY=($(compgen -P --edition= -W 'full core beta' -- "${cur#--edition=}"))
    else
        COMPREPLY=($(compgen -W '--stdio --edition= --version -h --help' -- "$cur"))
        [[ ${COMPREPLY[*]} == *= ]] && compopt -o nospace 2>/dev/null
    fi
    _velmor_after_word_break "$cur"
    return 0
}

complete -F _velmor velmor
complete -F _velmor_edition velmor-core velmor-beta
complete -F _velmor_lint velmor-lint velmor-lint-core velmor-lint-beta
complete -F _velmor_lsp velmor-lsp velmor-lsp-core velmor-lsp-beta
complete -F _velmor_repo velmor-repo
