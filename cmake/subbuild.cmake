# The builds of this tree's own sources for another platform, made inside
# this one: the Windows programs (cmake/windows.cmake) and the web page
# (cmake/web.cmake). Each is a CMake tree of its own, configured once (again
# when its configure line changes) and built with every build of this tree:
# its sources are this tree's, and its own build finds what changed in them.
include(ExternalProject)

# orvanel_sub_build(TARGET BINARY_DIR DIR [EXCLUDE_FROM_ALL]
#                   [LAUNCHER command...] [ENVIRONMENT VAR=VALUE...]
#                   [SETTINGS -DVAR=VALUE...] [DEPENDS target...]
#                   [BYPRODUCTS file...] [AFTER_BUILD command...])
# Configures the tree in DIR with SETTINGS, through LAUNCHER (a wrapper such
# as emcmake) when given, and builds it as the target TARGET (part of every
# build unless EXCLUDE_FROM_ALL), both under ENVIRONMENT, after the DEPENDS
# targets; AFTER_BUILD then runs after each build of it.
function(orvanel_sub_build target)
  cmake_parse_arguments(PARSE_ARGV 1 sub "EXCLUDE_FROM_ALL" "BINARY_DIR"
    "LAUNCHER;ENVIRONMENT;SETTINGS;DEPENDS;BYPRODUCTS;AFTER_BUILD")
  set(env ${CMAKE_COMMAND} -E env ${sub_ENVIRONMENT})
  # Under make, the sub-build's make takes its jobs from this build's slots.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(build $(MAKE))
  else()
    set(build ${CMAKE_COMMAND} --build <BINARY_DIR>)
  endif()
  set(options)
  if(sub_EXCLUDE_FROM_ALL)
    list(APPEND options EXCLUDE_FROM_ALL ON)
  endif()
  if(sub_DEPENDS)
    list(APPEND options DEPENDS ${sub_DEPENDS})
  endif()
  ExternalProject_Add(${target}
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${sub_BINARY_DIR}
    PREFIX ${sub_BINARY_DIR}-stamps
    CONFIGURE_COMMAND ${env} ${sub_LAUNCHER} ${CMAKE_COMMAND} -G ${CMAKE_GENERATOR}
                      -S <SOURCE_DIR> -B <BINARY_DIR> ${sub_SETTINGS}
    BUILD_COMMAND ${env} ${build}
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${sub_BYPRODUCTS}
    # No install step but AFTER_BUILD: the outputs stay where the sub-build makes them.
    INSTALL_COMMAND "${sub_AFTER_BUILD}"
    ${options})
endfunction()
