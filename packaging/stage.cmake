# Run by CPack on the staged files, before it packs them, to make them what
# Debian ships (CPACK_STRIP_FILES has already stripped the symbols):
# - programs without the compiler's .comment and .note sections, which no
#   one reads at run time;
# - manual pages compressed with gzip -9n, which leaves out the file name and
#   time, so that the same page always gives the same bytes. A page that is
#   a symbolic link points at the compressed page instead.
file(GLOB programs LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*/bin/*")
foreach(program IN LISTS programs)
  execute_process(COMMAND "${CPACK_VELMOR_STRIP}" --remove-section=.comment --remove-section=.note
                          "${program}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "${CPACK_VELMOR_STRIP} ${program} failed")
  endif()
endforeach()

file(GLOB_RECURSE pages LIST_DIRECTORIES false "${CPACK_TEMPORARY_DIRECTORY}/*/share/man/man*/*")
foreach(page IN LISTS pages)
  if(page MATCHES "\\.gz$")
    continue()
  endif()
  if(IS_SYMLINK "${page}")
    file(READ_SYMLINK "${page}" target)
    file(REMOVE "${page}")
    file(CREATE_LINK "${target}.gz" "${page}.gz" SYMBOLIC)
  else()
    execute_process(COMMAND gzip -9n "${page}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip -9n ${page} failed")
    endif()
  endif()
endforeach()
