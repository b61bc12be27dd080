# Cross-compiles for 32-bit Windows: the shipped product.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(tool_prefix i686-w64-mingw32)
# Debian's 32-bit loader; it runs only where the kernel executes i386 code.
set(WINE_LOADER wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
