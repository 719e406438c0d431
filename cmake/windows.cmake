# The 32-bit Windows build of the same sources, and its tests under Wine.
#
# In the Linux build: when mingw-w64 is found, the cross build is configured
# and built in ${CMAKE_BINARY_DIR}/win32 as part of every build, with
# orvanel.exe at its top; when Wine is found too, the tests in tests/wine run
# it there (CTest label `wine`). In the cross build itself: the Windows-side
# helpers of those tests.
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

include(ExternalProject)
set(ORVANEL_WIN32_DIR ${CMAKE_BINARY_DIR}/win32)
ExternalProject_Add(win32
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${ORVANEL_WIN32_DIR}
  PREFIX ${CMAKE_BINARY_DIR}/win32-stamps
  CMAKE_ARGS
    -DCMAKE_TOOLCHAIN_FILE=${CMAKE_SOURCE_DIR}/cmake/mingw-i686.cmake
    -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
    -DORVANEL_TESTS=${ORVANEL_TESTS}
    -DORVANEL_ICO=${ORVANEL_ICO}
  # The icon of its version resource comes from this build.
  DEPENDS icon
  # The sources are this tree's own: let the cross build find what changed.
  BUILD_ALWAYS ON
  INSTALL_COMMAND ""
  BUILD_BYPRODUCTS ${ORVANEL_WIN32_DIR}/orvanel.exe)

if(ORVANEL_TESTS)
  find_program(ORVANEL_WINE wine)
  find_program(ORVANEL_WINESERVER wineserver)
  find_program(ORVANEL_WINEBOOT wineboot)
  if(ORVANEL_WINE AND ORVANEL_WINESERVER AND ORVANEL_WINEBOOT)
    add_subdirectory(tests/wine)
  else()
    message(STATUS "No wine (packages wine, wine32:i386): no Wine tests")
  endif()
endif()
