# What makes the shipped files the same from build to build, and the Linux
# binaries hardened. Included by the top CMakeLists.txt, in every build of
# the tree (the Windows and web sub-builds too).

# ---- Reproducible builds ------------------------------------------------------
# One time for everything the packages date, the commit's: two builds of one
# commit then agree, whenever and wherever they run. A SOURCE_DATE_EPOCH
# already set wins; without git (a tree from an archive) the top
# CMakeLists.txt's time stands in for the commit's.
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  set(ORVANEL_SOURCE_DATE_EPOCH $ENV{SOURCE_DATE_EPOCH})
else()
  execute_process(COMMAND git -C ${CMAKE_SOURCE_DIR} log -1 --format=%ct
    OUTPUT_VARIABLE ORVANEL_SOURCE_DATE_EPOCH OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status ERROR_QUIET)
  if(NOT status EQUAL 0 OR NOT ORVANEL_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
    file(TIMESTAMP ${CMAKE_SOURCE_DIR}/CMakeLists.txt ORVANEL_SOURCE_DATE_EPOCH "%s" UTC)
  endif()
endif()

# The folders of the sources and of this build never reach an object file
# (debug information, assertion messages): the build folder is mapped last,
# so it wins where it lies inside the sources.
add_compile_options(-ffile-prefix-map=${CMAKE_SOURCE_DIR}=. -ffile-prefix-map=${CMAKE_BINARY_DIR}=.)

# ---- Hardened Linux binaries ----------------------------------------------------
# Debian's hardening flags (dpkg-buildflags with hardening=+all): fortified
# string and memory calls (they need optimisation, so not in Debug), the
# strong stack protector, read-only relocations bound at start, and a
# position-independent executable; and, as newer Debian adds, stack clash
# protection and control-flow protection where the compiler has them (x86;
# the program is marked for it only where the C library's start files are). The sanitizer builds keep their own flags, and
# the Windows and web builds have theirs.
if(NOT WIN32 AND NOT EMSCRIPTEN AND NOT ORVANEL_SANITIZE)
  add_compile_options(-fstack-protector-strong -Wformat -Werror=format-security)
  include(CheckCXXCompilerFlag)
  foreach(flag -fstack-clash-protection -fcf-protection)
    string(MAKE_C_IDENTIFIER "ORVANEL_HAS${flag}" has_flag)
    check_cxx_compiler_flag(${flag} ${has_flag})
    if(${has_flag})
      add_compile_options(${flag})
    endif()
  endforeach()
  add_compile_definitions($<$<NOT:$<CONFIG:Debug>>:_FORTIFY_SOURCE=2>)
  add_link_options(-Wl,-z,relro -Wl,-z,now)
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
endif()
