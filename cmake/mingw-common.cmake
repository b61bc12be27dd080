# What both Windows toolchains share; cmake/mingw-i686.cmake and cmake/mingw-x86_64.cmake set
# CMAKE_SYSTEM_PROCESSOR, tool_prefix and WINE_LOADER first. Debian's mingw-w64 with the posix
# thread model: GoogleTest needs std::mutex, which the win32-model compilers lack.
set(CMAKE_SYSTEM_NAME Windows)

set(CMAKE_C_COMPILER ${tool_prefix}-gcc-posix)
set(CMAKE_CXX_COMPILER ${tool_prefix}-g++-posix)
set(CMAKE_RC_COMPILER ${tool_prefix}-windres)
set(CMAKE_AR ${tool_prefix}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${tool_prefix}-ranlib CACHE FILEPATH "")
set(CMAKE_STRIP ${tool_prefix}-strip CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${tool_prefix}-objdump CACHE FILEPATH "")
set(CMAKE_OBJCOPY ${tool_prefix}-objcopy CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${tool_prefix})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Test executables run through Wine with this architecture's loader (see tests/wine/run-wine).
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/run-wine
    --loader=${WINE_LOADER})
