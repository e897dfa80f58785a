#!/usr/bin/env bash
# Installs the Debian package for real, uses what it installed, and removes
# it again, checking that nothing of it is left. Needs root and changes the
# dpkg database, so it runs in CI after the test chains, not under ctest.
#   tests/deb/check_deb.sh build/velmor_4.0.1_amd64.deb
set -euo pipefail

deb=$(realpath "$1")
scratch=$(mktemp -d /tmp/velmor-deb-XXXXXX)
trap 'rm -rf "$scratch"' EXIT

fail() { echo "check_deb: $*" >&2; exit 1; }

if dpkg-query -W velmor >/dev/null 2>&1; then fail "velmor is installed already"; fi
dpkg -i "$deb"
files=$(dpkg -L velmor)

cd "$scratch"
command -v velmor >/dev/null || fail "velmor is not on the PATH"
[[ $(command -v velmor) == /usr/bin/velmor ]] || fail "velmor is $(command -v velmor), not /usr/bin/velmor"
velmor -v | grep -qx 'Velmor Re+4.0.1-Release(ryn+1.0.100+fix)' || fail "velmor -v"
velmor-core -v | grep -qx 'Velmor Re+4.0.0-Release' || fail "velmor-core -v"
velmor-beta -v | grep -qx 'Velmor Re+4.0.0-Beta' || fail "velmor-beta -v"
# A minimal image may keep dpkg from unpacking manual pages at all.
if grep -qs '^path-exclude=/usr/share/man' /etc/dpkg/dpkg.cfg.d/*; then
  echo "check_deb: dpkg excludes /usr/share/man here; checking the package holds the page instead"
  dpkg-deb -c "$deb" | grep -q '/usr/share/man/man1/velmor.1' || fail "no velmor.1 in the package"
else
  [[ $(man -w velmor) == /usr/share/man/man1/velmor.1* ]] || fail "man -w velmor gave '$(man -w velmor)'"
  [[ $(man -w 7 velmor) == /usr/share/man/man7/velmor.7* ]] || fail "man -w 7 velmor"
fi
printf 'var n = 6;\nupper("total:");\nprint(__upper_result, n * 7);\n' > answer.vlm
[[ $(velmor answer.vlm) == "TOTAL: 42" ]] || fail "the script printed '$(velmor answer.vlm)'"
bash --norc -c 'source /usr/share/bash-completion/completions/velmor; COMP_WORDS=(velmor ryn ""); COMP_CWORD=2;
  _velmor; [[ " ${COMPREPLY[*]} " == *" install "* ]]' || fail "the installed bash completion"

cd /
dpkg -r velmor
if dpkg-query -W -f='${Status}' velmor 2>/dev/null | grep -q ' installed$'; then fail "velmor is still installed"; fi
left=""
while IFS= read -r path; do
  [[ -e $path && ! -d $path ]] && left+=" $path"
done <<< "$files"
[[ -z $left ]] || fail "left behind:$left"
echo "check_deb: installed, used and removed $(basename "$deb") cleanly"
