# The browser build of the same sources, made with Emscripten in a tree of
# its own (build/web-build) whenever this tree is built, into one static
# folder: build/web with the page, orvanel.js, orvanel.wasm and the texture
# set made here; on request (target web_spin), the benchmarks' build whose
# clock spins, into build/web-spin. Emscripten's JS tools find Debian's node
# modules only with NODE_PATH when the node on PATH is another one.
find_program(ORVANEL_EMCMAKE emcmake)
set(ORVANEL_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(ORVANEL_WEB_BUILD ${CMAKE_BINARY_DIR}/web-build)
set(ORVANEL_WEB_SPIN_DIR ${CMAKE_BINARY_DIR}/web-spin)
set(web_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

if(ORVANEL_EMCMAKE)
  set(web_textures)
  foreach(name 0 1 2 3 4 5 6 7 8 9 main calc end)
    list(APPEND web_textures ${CMAKE_BINARY_DIR}/textures/${name}.qtx)
  endforeach()

  # A browser build in the tree `build_tree` into the folder `folder`, with
  # the texture set beside the page; SETTINGS go to its configuration, and
  # ALL makes it part of this tree's build.
  function(orvanel_web_page target folder build_tree)
    cmake_parse_arguments(PARSE_ARGV 3 page "ALL" "" "SETTINGS")
    add_custom_command(
      OUTPUT ${build_tree}/CMakeCache.txt
      COMMAND ${web_env} ${ORVANEL_EMCMAKE} ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${build_tree}
              -DCMAKE_BUILD_TYPE=Release -DORVANEL_TESTS=OFF -DORVANEL_WEB_DIR=${folder} ${page_SETTINGS}
      COMMENT "Configuring the browser build in ${build_tree}"
      VERBATIM)
    set(in_all)
    if(page_ALL)
      set(in_all ALL)
    endif()
    add_custom_target(${target} ${in_all}
      COMMAND ${web_env} ${CMAKE_COMMAND} --build ${build_tree}
      COMMAND ${CMAKE_COMMAND} -E copy ${web_textures} ${folder}
      DEPENDS ${build_tree}/CMakeCache.txt
      COMMENT "Building the page in ${folder}"
      USES_TERMINAL
      VERBATIM)
    if(TARGET textures)
      add_dependencies(${target} textures)
    endif()
  endfunction()

  orvanel_web_page(web ${ORVANEL_WEB_DIR} ${ORVANEL_WEB_BUILD} ALL)
  # The same page with the clock that spins, as the Windows program's does:
  # only for the benchmarks' side-by-side figures, built on request.
  orvanel_web_page(web_spin ${ORVANEL_WEB_SPIN_DIR} ${CMAKE_BINARY_DIR}/web-spin-build SETTINGS -DORVANEL_PLAIN_SPIN=ON)
endif()

# The page's driver for the tests, the figures and scripts/web: puppeteer-core
# from npm, at the versions in tests/web/package-lock.json, on the system's
# Chromium (it downloads no browser of its own).
find_program(ORVANEL_NPM npm)
set(ORVANEL_NODE_DIR ${CMAKE_BINARY_DIR}/web-node)

if(ORVANEL_NPM)
  add_custom_command(
    OUTPUT ${ORVANEL_NODE_DIR}/node_modules/.package-lock.json
    COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/tests/web/package.json
            ${CMAKE_SOURCE_DIR}/tests/web/package-lock.json ${ORVANEL_NODE_DIR}
    COMMAND ${ORVANEL_NPM} ci --ignore-scripts --no-audit --no-fund
    WORKING_DIRECTORY ${ORVANEL_NODE_DIR}
    DEPENDS ${CMAKE_SOURCE_DIR}/tests/web/package.json ${CMAKE_SOURCE_DIR}/tests/web/package-lock.json
    COMMENT "Installing the page driver's node modules in ${ORVANEL_NODE_DIR}"
    VERBATIM)
  file(MAKE_DIRECTORY ${ORVANEL_NODE_DIR})
  add_custom_target(web_node DEPENDS ${ORVANEL_NODE_DIR}/node_modules/.package-lock.json)
endif()

if(ORVANEL_TESTS AND EXISTS ${CMAKE_SOURCE_DIR}/tests/web/CMakeLists.txt)
  add_subdirectory(tests/web)
endif()
