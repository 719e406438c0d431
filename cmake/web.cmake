# The browser build of the same sources, made with Emscripten in a tree of
# its own (build/web-build) whenever this tree is built, into one static
# folder: build/web with the page, orvanel.js, orvanel.wasm and the texture
# set made here. Emscripten's JS tools find Debian's node modules only with
# NODE_PATH when the node on PATH is another one.
find_program(ORVANEL_EMCMAKE emcmake)
set(ORVANEL_WEB_DIR ${CMAKE_BINARY_DIR}/web)
set(ORVANEL_WEB_BUILD ${CMAKE_BINARY_DIR}/web-build)
set(web_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)

if(ORVANEL_EMCMAKE)
  add_custom_command(
    OUTPUT ${ORVANEL_WEB_BUILD}/CMakeCache.txt
    COMMAND ${web_env} ${ORVANEL_EMCMAKE} ${CMAKE_COMMAND} -S ${CMAKE_SOURCE_DIR} -B ${ORVANEL_WEB_BUILD}
            -DCMAKE_BUILD_TYPE=Release -DORVANEL_TESTS=OFF -DORVANEL_WEB_DIR=${ORVANEL_WEB_DIR}
    COMMENT "Configuring the browser build in ${ORVANEL_WEB_BUILD}"
    VERBATIM)
  set(web_textures)
  foreach(name ${ORVANEL_TEXTURE_NAMES})
    list(APPEND web_textures ${CMAKE_BINARY_DIR}/textures/${name}.qtx)
  endforeach()
  add_custom_target(web ALL
    COMMAND ${web_env} ${CMAKE_COMMAND} --build ${ORVANEL_WEB_BUILD}
    COMMAND ${CMAKE_COMMAND} -E copy ${web_textures} ${ORVANEL_WEB_DIR}
    DEPENDS ${ORVANEL_WEB_BUILD}/CMakeCache.txt
    COMMENT "Building the page in ${ORVANEL_WEB_DIR}"
    USES_TERMINAL
    VERBATIM)
  if(TARGET textures)
    add_dependencies(web textures)
  endif()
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
