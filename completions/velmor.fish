# fish completion for velmor

# The installed package names: the first field of each line of
# .ryn/packages.txt in the working directory.
function __velmor_installed_packages
    test -r .ryn/packages.txt; or return
    string replace -r '^\|*([^|]+).*' '$1' < .ryn/packages.txt | string match -v -r '^\|*$'
end

function __velmor_scripts
    set -l token (commandline -ct)
    for f in $token*
        if test -d $f
            echo $f/
        else if string match -q -r '\.vl[mp]$' -- $f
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
complete -c velmor -n __velmor_first -a '(__velmor_scripts)'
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
    complete -c $edition -n __velmor_first -a '(__velmor_scripts)'
end
