# The Windows builds of the same sources: with mingw-w64 (ORVANEL_WINDOWS,
# on where it is found), each is made as part of every build, with
# orvanel.exe at its top: ${CMAKE_BINARY_DIR}/win32 (32-bit, the program we
# ship) and ${CMAKE_BINARY_DIR}/win64 (64-bit, for machines that run no
# 32-bit programs). Their tests under Wine are in tests/wine.
include(CMakeDependentOption)
find_program(ORVANEL_MINGW_CXX i686-w64-mingw32-g++)
cmake_dependent_option(ORVANEL_WINDOWS "Build the Windows programs with mingw-w64, and test them under Wine" ON
  "ORVANEL_MINGW_CXX" OFF)
if(NOT ORVANEL_MINGW_CXX)
  message(STATUS "No i686-w64-mingw32-g++ (package g++-mingw-w64-i686): no Windows build")
  return()
elseif(NOT ORVANEL_WINDOWS)
  message(STATUS "ORVANEL_WINDOWS is off: no Windows build")
  return()
endif()
find_program(ORVANEL_MINGW64_CXX x86_64-w64-mingw32-g++)
include(${CMAKE_CURRENT_LIST_DIR}/subbuild.cmake)

set(ORVANEL_WIN32_DIR ${CMAKE_BINARY_DIR}/win32)
set(ORVANEL_WIN64_DIR ${CMAKE_BINARY_DIR}/win64)
set(windows_builds win32)
if(ORVANEL_MINGW64_CXX)
  list(APPEND windows_builds win64)
else()
  # The Wine tests then say, on a machine that needs it, that it is missing.
  message(STATUS "No x86_64-w64-mingw32-g++ (package g++-mingw-w64-x86-64): no 64-bit Windows build")
endif()
foreach(build IN LISTS windows_builds)
  set(toolchain mingw-i686.cmake)
  if(build STREQUAL "win64")
    set(toolchain mingw-x86_64.cmake)
  endif()
  # The icon of its version resource comes from this build (tools/).
  orvanel_sub_build(${build}
    BINARY_DIR ${CMAKE_BINARY_DIR}/${build}
    SETTINGS -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${toolchain}
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DORVANEL_TESTS=${ORVANEL_TESTS}
             -DORVANEL_ICO=${ORVANEL_ICO}
    DEPENDS icon
    BYPRODUCTS ${CMAKE_BINARY_DIR}/${build}/orvanel.exe)
endforeach()
