# Run after each browser build (cmake/web.cmake), in script mode: puts the
# texture set and the icons beside the page (the desktop's 64 pixels, and
# 192, which Chromium asks for before it offers to install the page), then
# writes the web app manifest and the service worker, whose cache is named by
# a hash of every file it keeps, so that a new build replaces what browsers
# kept.
#
#   cmake -DFOLDER=... -DSOURCE_DIR=... -DTEXTURE_DIR=... -DICON=... -DWEB_ICON=... -P webapp.cmake
include(${CMAKE_CURRENT_LIST_DIR}/names.cmake)

set(textures)
foreach(name ${ORVANEL_TEXTURE_NAMES})
  list(APPEND textures ${name}.qtx)
  file(COPY_FILE ${TEXTURE_DIR}/${name}.qtx ${FOLDER}/${name}.qtx ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE ${ICON} ${FOLDER}/icon.png ONLY_IF_DIFFERENT)
file(COPY_FILE ${WEB_ICON} ${FOLDER}/icon-192.png ONLY_IF_DIFFERENT)

# The name is the window's title, as the program itself has it; its first
# word is the short name under an icon.
file(STRINGS ${SOURCE_DIR}/app/startup.h title_line REGEX "PROGRAM_TITLE\\[\\] = \"")
string(REGEX REPLACE ".*= \"([^\"]*)\".*" "\\1" ORVANEL_WEB_TITLE "${title_line}")
string(REGEX REPLACE " .*" "" ORVANEL_WEB_SHORT_NAME "${ORVANEL_WEB_TITLE}")
configure_file(${SOURCE_DIR}/web/manifest.webmanifest.in ${FOLDER}/manifest.webmanifest @ONLY)

set(kept index.html orvanel.js orvanel.wasm manifest.webmanifest icon.png icon-192.png ${textures})
set(hashes)
foreach(file ${kept})
  file(SHA256 ${FOLDER}/${file} hash)
  string(APPEND hashes "${hash} ${file}\n")
endforeach()
string(SHA256 ORVANEL_WEB_VERSION "${hashes}")
string(SUBSTRING ${ORVANEL_WEB_VERSION} 0 16 ORVANEL_WEB_VERSION)
list(TRANSFORM kept PREPEND "'")
list(TRANSFORM kept APPEND "'")
list(JOIN kept ", " ORVANEL_WEB_FILES)
configure_file(${SOURCE_DIR}/web/sw.js.in ${FOLDER}/sw.js @ONLY)

# Last, once every file the page serves is written.
include(${CMAKE_CURRENT_LIST_DIR}/compress.cmake)
