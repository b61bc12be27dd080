# Cross-compiles the same sources for 64-bit Windows: a test vehicle for machines whose kernel
# cannot run 32-bit code, never shipped (the product's own modules are 32-bit).
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(tool_prefix x86_64-w64-mingw32)
# The 64-bit loader itself: Debian's `wine` command always tries the 32-bit loader first.
set(WINE_LOADER /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
