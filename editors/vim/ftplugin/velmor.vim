" Vim filetype plugin
" Language: Velmor (scripts .vlm, package files .vlp)

if exists("b:did_ftplugin")
  finish
endif
let b:did_ftplugin = 1

" "#" is the only comment: it runs to the end of the line.
setlocal commentstring=#\ %s
setlocal comments=:#
setlocal formatoptions-=t formatoptions+=croql

let b:undo_ftplugin = "setlocal commentstring< comments< formatoptions<"
