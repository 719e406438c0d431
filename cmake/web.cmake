# The browser build of the same sources, made with Emscripten (ORVANEL_WEB,
# on where emcmake is found) in a tree of its own (build/web-build) as part
# of every build, into one static folder: build/web with the page,
# orvanel.js, orvanel.wasm, the texture set and the icon made here, the web
# app manifest and the service worker (cmake/webapp.cmake); on request (target
# web_spin), the benchmarks' build whose clock spins, into build/web-spin.
# Emscripten's JS tools find Debian's node modules only with NODE_PATH when
# the node on PATH is another one.
include(CMakeDependentOption)
find_program(ORVANEL_EMCMAKE emcmake)
cmake_dependent_option(ORVANEL_WEB "Build the web page with Emscripten, and test it in Chromium" ON
  "ORVANEL_EMCMAKE" OFF)
set(ORVANEL_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(ORVANEL_WEB_SPIN_DIR ${CMAKE_BINARY_DIR}/web-spin)

if(NOT ORVANEL_EMCMAKE)
  message(STATUS "No emcmake (package emscripten): no web page")
elseif(NOT ORVANEL_WEB)
  message(STATUS "ORVANEL_WEB is off: no web page")
else()
  include(${CMAKE_CURRENT_LIST_DIR}/subbuild.cmake)
  # The page, and the same page with the clock that spins as the Windows
  # program's does: only for the benchmarks' side-by-side figures, built on
  # request.
  foreach(page web web_spin)
    if(page STREQUAL web)
      set(folder ${ORVANEL_WEB_DIR})
      set(spin OFF)
      set(extra)
    else()
      set(folder ${ORVANEL_WEB_SPIN_DIR})
      set(spin ON)
      set(extra EXCLUDE_FROM_ALL)
    endif()
    orvanel_sub_build(${page} ${extra}
      BINARY_DIR ${folder}-build   # build/web-build, build/web-spin-build
      LAUNCHER ${ORVANEL_EMCMAKE}
      ENVIRONMENT NODE_PATH=/usr/share/nodejs
      SETTINGS -DCMAKE_BUILD_TYPE=Release -DORVANEL_TESTS=OFF -DORVANEL_WEB_DIR=${folder}
               -DORVANEL_PLAIN_SPIN=${spin}
      DEPENDS textures icon
      AFTER_BUILD ${CMAKE_COMMAND} -DFOLDER=${folder} -DSOURCE_DIR=${CMAKE_SOURCE_DIR}
                  -DTEXTURE_DIR=${CMAKE_BINARY_DIR}/textures -DICON=${ORVANEL_ICON}
                  -DWEB_ICONS=${ORVANEL_WEB_ICONS}
                  -P ${CMAKE_SOURCE_DIR}/cmake/webapp.cmake)
  endforeach()
endif()

# The page's driver for the tests, the figures and scripts/web: puppeteer-core
# from npm, at the versions in testkit/package-lock.json, on the system's
# Chromium (it downloads no browser of its own).
find_program(ORVANEL_NPM npm)
set(ORVANEL_NODE_DIR ${CMAKE_BINARY_DIR}/web-node)

if(ORVANEL_NPM)
  add_custom_command(
    OUTPUT ${ORVANEL_NODE_DIR}/node_modules/.package-lock.json
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/testkit/package.json
            ${CMAKE_SOURCE_DIR}/testkit/package-lock.json ${ORVANEL_NODE_DIR}
    COMMAND ${ORVANEL_NPM} ci --ignore-scripts --no-audit --no-fund
    WORKING_DIRECTORY ${ORVANEL_NODE_DIR}
    DEPENDS ${CMAKE_SOURCE_DIR}/testkit/package.json ${CMAKE_SOURCE_DIR}/testkit/package-lock.json
    COMMENT "Installing the page driver's node modules in ${ORVANEL_NODE_DIR}"
    VERBATIM)
  file(MAKE_DIRECTORY ${ORVANEL_NODE_DIR})
  add_custom_target(web_node DEPENDS ${ORVANEL_NODE_DIR}/node_modules/.package-lock.json)
endif()
