" Vim compiler file
" Compiler: velmor-lint, the checker of Velmor scripts
" :compiler velmor-lint, then :make checks the current file and fills the
" quickfix list with its findings.

if exists("current_compiler")
  finish
endif
let current_compiler = "velmor-lint"

if exists(":CompilerSet") != 2
  command -nargs=* CompilerSet setlocal <args>
endif

let s:cpo_save = &cpo
set cpo&vim

CompilerSet makeprg=velmor-lint\ %:S
" FILE:LINE:COLUMN: warning: MESSAGE [rule], or error: where the run would
" stop; the column counts bytes, as Vim's %c does. A file that cannot be
" read is named on a line of its own, a wrong velmor-lint.toml with its
" line; the count of findings at the end is left out.
CompilerSet errorformat=%f:%l:%c:\ %trror:\ %m,
                       \%f:%l:%c:\ %tarning:\ %m,
                       \velmor-lint:\ cannot\ read\ %f:\ %m,
                       \velmor-lint:\ %f:%l:\ %m,
                       \%-G%.%#

let &cpo = s:cpo_save
unlet s:cpo_save
