" Vim indent file
" Language: Velmor (scripts .vlm, package files .vlp)
" A line is indented one level deeper for each "{" left open on the line
" above, and a line that starts with "}" one level less.

if exists("b:did_indent")
  finish
endif
let b:did_indent = 1

setlocal indentexpr=GetVelmorIndent(v:lnum)
setlocal indentkeys=0{,0},!^F,o,O
setlocal autoindent

let b:undo_indent = "setlocal indentexpr< indentkeys< autoindent<"

if exists("*GetVelmorIndent")
  finish
endif

" The line without its string literals and its comment, so that braces
" inside them do not count.
function! s:Code(line) abort
  let code = substitute(a:line, '"\%(\\.\|[^"\\]\)*"', '""', 'g')
  return substitute(code, '#.*$', '', '')
endfunction

function! s:Count(text, char) abort
  return len(split(a:text, '\V' . a:char, 1)) - 1
endfunction

function! GetVelmorIndent(lnum) abort
  let above = prevnonblank(a:lnum - 1)
  if above == 0
    return 0
  endif
  let code = s:Code(getline(above))
  " A "}" that starts the line above was already taken off its own indent.
  let code = substitute(code, '^\s*}', '', '')
  let depth = s:Count(code, '{') - s:Count(code, '}')
  let indent = indent(above) + shiftwidth() * (depth > 0 ? 1 : depth < 0 ? -1 : 0)
  if getline(a:lnum) =~# '^\s*}'
    let indent -= shiftwidth()
  endif
  return max([indent, 0])
endfunction
