# Cross build for 64-bit Windows with Debian's mingw-w64 (g++-mingw-w64-x86-64-posix).
# Usage: cmake -S . -B build-windows --toolchain cmake/mingw-w64-x86_64.cmake -DJVTMERGE_WINDOW=OFF
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(JVTMERGE_MINGW_PREFIX x86_64-w64-mingw32)
# The posix flavour: its libstdc++ has std::thread and the rest of the standard library complete.
set(CMAKE_C_COMPILER ${JVTMERGE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${JVTMERGE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${JVTMERGE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${JVTMERGE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained executable each: the C and C++ runtimes and winpthread linked in, so that
# nothing but system DLLs has to lie beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and other built programs run through Wine when it is there.
find_program(JVTMERGE_WINE NAMES wine wine64)
if(JVTMERGE_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${JVTMERGE_WINE})
endif()
