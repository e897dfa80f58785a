# fish completion for velmor, velmor-core, velmor-beta, velmor-lint,
# velmor-lint-core, velmor-lint-beta, velmor-lsp, velmor-lsp-core,
# velmor-lsp-beta and velmor-repo

# The installed package names: the first field of each line of
# .ryn/packages.txt in the working directory.
function __velmor_installed_packages
    test -r .ryn/packages.txt; or return
    string replace -r '^\|*([^|]+).*' '$1' < .ryn/packages.txt | string match -v -r '^\|*$'
end

# Folders, and the files whose names match the pattern: scripts and
# package files for the interpreters, scripts alone for the lint.
function __velmor_scripts -a pattern
    set -l token (commandline -ct)
    for f in $token*
        if test -d $f
            echo $f/
        else if string match -q -r -- $pattern $f
            echo $f
        end
    end
end

function __velmor_first
    test (count (commandline -opc)) -eq 1
end

function __velmor_after -a command
    set -l words (commandline -opc)
    test (count $words) -eq 2; and test $words[2] = $command
end

function __velmor_ryn_takes_installed
    set -l words (commandline -opc)
    test (count $words) -eq 3; and test $words[2] = ryn; and contains -- $words[3] update u remove r
end

complete -c velmor -f
complete -c velmor -n __velmor_first -s v -l version -d 'Show version information'
complete -c velmor -n __velmor_first -o u -d 'Update to the latest or the given version'
complete -c velmor -n __velmor_first -o d -r -d 'Download a file into /tmp'
complete -c velmor -n __velmor_first -o i -r -d 'Install a .vinc library into inc/'
complete -c velmor -n __velmor_first -a 'ryn' -d 'Package manager'
complete -c velmor -n __velmor_first -a 'rym' -d 'Repository manager'
complete -c velmor -n __velmor_first -a '(__velmor_scripts "\\.vl[mp]\$")'
complete -c velmor -n '__velmor_after ryn' -a 'install i' -d 'Install a package'
complete -c velmor -n '__velmor_after ryn' -a 'update u' -d 'Update a package'
complete -c velmor -n '__velmor_after ryn' -a 'remove r' -d 'Remove a package'
complete -c velmor -n '__velmor_after ryn' -a 'list ls' -d 'List installed packages'
complete -c velmor -n '__velmor_after rym' -a 'mirror' -d 'Add a mirror repository'
complete -c velmor -n '__velmor_after rym' -a 'list ls' -d 'List repositories'
complete -c velmor -n __velmor_ryn_takes_installed -a '(__velmor_installed_packages)' -d 'Installed package'

for edition in velmor-core velmor-beta
    complete -c $edition -f
    complete -c $edition -n __velmor_first -s v -l version -d 'Show version information'
    complete -c $edition -n __velmor_first -a '(__velmor_scripts "\\.vl[mp]\$")'
end

# velmor-lint's rules, as its rule table names them (velmor-lint --list-rules).
set -g __velmor_lint_rules unknown-character unterminated-string string-too-long too-many-tokens \
    edition-construct misplaced-header unclosed-header syntax-error reserved-word undefined-variable \
    result-before-builtin argument-kind var-in-loop redeclaration string-comparison unchanging-condition \
    unclosed-block multiline-string too-many-variables unused-variable bad-suppression

# The rules for the last item of a --disable=, --ignore= or --select=
# list: the items before it are kept in front of each.
function __velmor_lint_disable
    set -l typed (string replace -r -- '^--(disable|ignore|select)=' '' (commandline -ct))
    set -l kept ''
    string match -q -- '*,*' $typed; and set kept (string match -r -- '^.*,' $typed)
    for rule in $__velmor_lint_rules
        echo $kept$rule
    end
end

for lint in velmor-lint velmor-lint-core velmor-lint-beta
    complete -c $lint -f
    complete -c $lint -l format -x -a 'text json' -d 'Output form'
    complete -c $lint -l disable -x -a '(__velmor_lint_disable)' -d 'Report nothing of these rules'
    complete -c $lint -l ignore -x -a '(__velmor_lint_disable)' -d 'Report nothing of these rules'
    complete -c $lint -l select -x -a '(__velmor_lint_disable)' -d 'Report only these rules'
    complete -c $lint -l edition -x -a 'full core beta' -d 'Edition to check for'
    complete -c $lint -l stdin-filename -r -F -d 'Name shown for standard input'
    complete -c $lint -l list-rules -d 'List the rules and stop'
    complete -c $lint -l version -d 'Show the version and stop'
    complete -c $lint -s h -l help -d 'Show the usage and stop'
    complete -c $lint -a '(__velmor_scripts "\\.vlm\$")'
end

for lsp in velmor-lsp velmor-lsp-core velmor-lsp-beta
    complete -c $lsp -f
    complete -c $lsp -l stdio -d 'Speak over standard input and output'
    complete -c $lsp -l edition -x -a 'full core beta' -d 'Edition to check for'
    complete -c $lsp -l version -d 'Show the version and stop'
    complete -c $lsp -s h -l help -d 'Show the usage and stop'
end

complete -c velmor-repo -f
complete -c velmor-repo -l check -x -a '(__fish_complete_directories)' -d 'Check every package file of the folder'
complete -c velmor-repo -l index -x -a '(__fish_complete_directories)' -d 'Write the index.html of the folder'
complete -c velmor-repo -n __velmor_first -s h -l help -d 'Show the usage and stop'
