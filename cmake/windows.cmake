# The Windows builds of the same sources, and their tests under Wine.
#
# In the Linux build: when mingw-w64 is found, the cross builds are
# configured and built as part of every build, each with orvanel.exe at its
# top: ${CMAKE_BINARY_DIR}/win32 (32-bit, the program we ship) and
# ${CMAKE_BINARY_DIR}/win64 (64-bit, for machines that run no 32-bit
# programs). The tests in tests/wine check the 32-bit program's file and run
# whichever of the two this machine can run under Wine (CTest label `wine`).
# In a cross build itself: the Windows-side helpers of those tests.
if(WIN32)
  if(ORVANEL_TESTS)
    add_subdirectory(tests/wine)
  endif()
  return()
endif()

find_program(ORVANEL_MINGW_CXX i686-w64-mingw32-g++)
if(NOT ORVANEL_MINGW_CXX)
  message(STATUS "No i686-w64-mingw32-g++ (package g++-mingw-w64-i686): no Windows build")
  return()
endif()
find_program(ORVANEL_MINGW64_CXX x86_64-w64-mingw32-g++)

include(ExternalProject)

# One cross build in ${CMAKE_BINARY_DIR}/${name} with the given toolchain file.
function(orvanel_windows_build name toolchain)
  set(dir ${CMAKE_BINARY_DIR}/${name})
  ExternalProject_Add(${name}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${dir}
    PREFIX ${CMAKE_BINARY_DIR}/${name}-stamps
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/${toolchain}
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DORVANEL_TESTS=${ORVANEL_TESTS}
      -DORVANEL_ICO=${ORVANEL_ICO}
    # The icon of its version resource comes from this build.
    DEPENDS icon
    # The sources are this tree's own: let the cross build find what changed.
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${dir}/orvanel.exe)
endfunction()

set(ORVANEL_WIN32_DIR ${CMAKE_BINARY_DIR}/win32)
set(ORVANEL_WIN64_DIR ${CMAKE_BINARY_DIR}/win64)
orvanel_windows_build(win32 mingw-i686.cmake)
if(ORVANEL_MINGW64_CXX)
  orvanel_windows_build(win64 mingw-x86_64.cmake)
else()
  # The Wine tests then say, on a machine that needs it, that it is missing.
  message(STATUS "No x86_64-w64-mingw32-g++ (package g++-mingw-w64-x86-64): no 64-bit Windows build")
endif()

if(ORVANEL_TESTS)
  add_subdirectory(tests/wine)
endif()
