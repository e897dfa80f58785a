# The web build (the playground): Emscripten's own toolchain, found through
# em-config, and no native test suite, whose programs could not run.
#   cmake -S . -B build-web -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake
# or: cmake --preset web
find_program(VELMOR_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND "${VELMOR_EM_CONFIG}" EMSCRIPTEN_ROOT
                OUTPUT_VARIABLE velmor_emscripten_root
                OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
include("${velmor_emscripten_root}/cmake/Modules/Platform/Emscripten.cmake")
set(VELMOR_TESTS OFF CACHE BOOL "Build the tests")


# emcc's JavaScript steps at link time need acorn, which Debian keeps in
# /usr/share/nodejs; only Debian's own Node.js looks there by itself.
if(EXISTS /usr/share/nodejs/acorn)
  set(velmor_node_path "/usr/share/nodejs")
  if(DEFINED ENV{NODE_PATH} AND NOT "$ENV{NODE_PATH}" STREQUAL "")
    set(velmor_node_path "$ENV{NODE_PATH}:${velmor_node_path}")
  endif()
  set(CMAKE_CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${velmor_node_path}")
endif()
