" Velmor scripts and package files.
autocmd BufNewFile,BufRead *.vlm,*.vlp setfiletype velmor
