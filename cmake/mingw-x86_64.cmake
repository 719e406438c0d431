# Cross build of the program as a 64-bit Windows executable with Debian's
# mingw-w64 (package g++-mingw-w64-x86-64): the same sources, for running
# under Wine's 64-bit loader on machines that cannot run 32-bit programs.
# Floats are in SSE registers on x86-64 anyway. Use with
#   cmake -S . -B build-win64 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-x86_64.cmake
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ORVANEL_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw.cmake)
