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
