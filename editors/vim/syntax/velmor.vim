" Vim syntax file
" Language: Velmor (scripts .vlm, package files .vlp)

if exists("b:current_syntax")
  finish
endif

syn case match

" The header line counts only on the first line, after blanks alone.
syn match velmorHeader "\%1l^[ \t\r]*sg<[^>]*>\="

" Package files: version lines and the marker line before the code.
syn match velmorMetadata "^version:.*$"
syn match velmorMarker "^velmor:$"

syn match velmorComment "#.*$" contains=@Spell
syn match velmorEscape "\\." contained
syn region velmorString start=+"+ skip=+\\.+ end=+"+ contains=velmorEscape
syn match velmorNumber "\%(\<\|[^[:alnum:]_.]\@<=\)\%(\d\+\.\=\d*\|\.\d\+\)"

" Every word of the lexer's keyword table.
syn keyword velmorConditional if else
syn keyword velmorRepeat while for
syn keyword velmorKeyword function return
syn keyword velmorType var
syn keyword velmorBuiltin print sleep sleepms clear getch rand rand_range
syn keyword velmorBuiltin upper lower trim substring char_at replace split
syn keyword velmorBuiltin push pop length
" "contains" is an argument word of :syn keyword, so it is matched instead.
syn match velmorBuiltin "\<contains\>"
syn keyword velmorBuiltin read_file write_file append_file time timestamp type_of
syn keyword velmorPackage ryn rym install i update u remove r mirror

" Statements named by an ordinary identifier, and the expression functions:
" a name is a call only when "(" follows it.
syn match velmorBuiltin "\<\%(input\|str\)\>\ze\s*("
syn match velmorFunction "\<\%(abs\|sqrt\|sin\|cos\|len\|num\|str\)\>\ze("
syn match velmorResult "\<__\w*_result\>"

hi def link velmorHeader PreProc
hi def link velmorMetadata PreProc
hi def link velmorMarker PreProc
hi def link velmorComment Comment
hi def link velmorEscape SpecialChar
hi def link velmorString String
hi def link velmorNumber Number
hi def link velmorConditional Conditional
hi def link velmorRepeat Repeat
hi def link velmorKeyword Keyword
hi def link velmorType Type
hi def link velmorBuiltin Function
hi def link velmorPackage Statement
hi def link velmorFunction Function
hi def link velmorResult Identifier

let b:current_syntax = "velmor"
