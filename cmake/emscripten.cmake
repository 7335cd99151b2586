# The browser build with the Emscripten found on the PATH (Debian's package
# "emscripten"): its own toolchain file, and the folder of the system's Node
# modules, where Debian's emcc finds the parser its JavaScript optimiser needs.
find_program(QLX_EM_CONFIG em-config REQUIRED)
execute_process(COMMAND ${QLX_EM_CONFIG} EMSCRIPTEN_ROOT
                OUTPUT_VARIABLE QLX_EMSCRIPTEN_ROOT OUTPUT_STRIP_TRAILING_WHITESPACE
                COMMAND_ERROR_IS_FATAL ANY)
include(${QLX_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake)

set(QLX_NODE_MODULES /usr/share/nodejs CACHE PATH "Folder of the system's Node modules (acorn)")
set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=${QLX_NODE_MODULES})
