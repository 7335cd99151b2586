# Cross-builds a 64-bit Windows console program with Debian's mingw-w64
# compilers. The -posix thread model is the one whose libstdc++ has std::mutex
# and std::thread; everything is linked in, so the .exe runs on a bare Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QLX_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QLX_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QLX_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QLX_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QLX_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# C99 formatting ("%g" with two-digit exponents, "inf") wherever the C
# library's printf family is used, not msvcrt's own spellings.
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
# No link time in the program file's header, and the release program stripped
# by the linker rather than by the packager: a strip stamps the header with the
# time it ran, so the zip's and the installer's copies of one build would differ.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++ -Wl,--no-insert-timestamp")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
