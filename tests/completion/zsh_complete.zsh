# Completes one command line in an interactive zsh on a pseudo-terminal,
# with compinit loading the completion functions of a folder, and writes
# every candidate the completion offers to a file, then "__done__".
#   zsh -f zsh_complete.zsh COMPLETIONS_DIR OUT_FILE "command line "
zmodload zsh/zpty
dir=$1 out=$2 line=$3
zpty z zsh -f -i
zpty -w z "PS1='> '; fpath=(${(q)dir} \$fpath); autoload -U compinit; compinit -u -D"
# compadd records what it is given and then adds it as usual.
zpty -w z "compadd() { local -a hits; builtin compadd -O hits \"\$@\"; print -rl -- \$hits >> ${(q)out}; builtin compadd \"\$@\"; }"
zpty -w z "zstyle ':completion:*' menu no"
zpty -w z "${line}"$'\t'
zpty -w z $'\C-u'"print __done__ >> ${(q)out}"
for i in {1..100}; do
  [[ -f $out ]] && grep -q __done__ $out && break
  sleep 0.1
done
zpty -d z
