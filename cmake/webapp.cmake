# Run after each browser build (cmake/web.cmake), in script mode: puts the
# texture set and the icons beside the page (the desktop's 64 pixels as its
# favicon, and the web icons of tools/CMakeLists.txt), then writes the web
# app manifest and the service worker, whose cache is named by a hash of
# every file it keeps, so that a new build replaces what browsers kept.
#
#   cmake -DFOLDER=... -DSOURCE_DIR=... -DTEXTURE_DIR=... -DICON=... -DWEB_ICONS=... -P webapp.cmake
include(${CMAKE_CURRENT_LIST_DIR}/names.cmake)

set(textures)
foreach(name ${ORVANEL_TEXTURE_NAMES})
  list(APPEND textures ${name}.qtx)
  file(COPY_FILE ${TEXTURE_DIR}/${name}.qtx ${FOLDER}/${name}.qtx ONLY_IF_DIFFERENT)
endforeach()
file(COPY_FILE ${ICON} ${FOLDER}/icon.png ONLY_IF_DIFFERENT)
set(icons icon-192.png icon-512.png icon-maskable-512.png apple-touch-icon.png)
foreach(icon ${icons})
  file(COPY_FILE ${WEB_ICONS}/${icon} ${FOLDER}/${icon} ONLY_IF_DIFFERENT)
endforeach()

# The name is the window's title, as the program itself has it but with
# single spaces, as a launcher shows a name; its first word is the short name
# under an icon.
file(STRINGS ${SOURCE_DIR}/app/startup.h title_line REGEX "PROGRAM_TITLE\\[\\] = \"")
string(REGEX REPLACE ".*= \"([^\"]*)\".*" "\\1" ORVANEL_WEB_TITLE "${title_line}")
string(REGEX REPLACE "  +" " " ORVANEL_WEB_TITLE "${ORVANEL_WEB_TITLE}")
string(REGEX REPLACE " .*" "" ORVANEL_WEB_SHORT_NAME "${ORVANEL_WEB_TITLE}")
configure_file(${SOURCE_DIR}/web/manifest.webmanifest.in ${FOLDER}/manifest.webmanifest @ONLY)

# What the page and its manifest load, all kept; and the folder's own
# address, the page again under the name people bookmark.
set(kept index.html orvanel.js orvanel.wasm manifest.webmanifest icon.png ${icons} ${textures})
set(hashes)
foreach(file ${kept})
  file(SHA256 ${FOLDER}/${file} hash)
  string(APPEND hashes "${hash} ${file}\n")
endforeach()
string(SHA256 ORVANEL_WEB_VERSION "${hashes}")
string(SUBSTRING ${ORVANEL_WEB_VERSION} 0 16 ORVANEL_WEB_VERSION)
list(INSERT kept 0 ./)
list(TRANSFORM kept PREPEND "'")
list(TRANSFORM kept APPEND "'")
list(JOIN kept ", " ORVANEL_WEB_FILES)
configure_file(${SOURCE_DIR}/web/sw.js.in ${FOLDER}/sw.js @ONLY)

# Last, once every file the page serves is written.
include(${CMAKE_CURRENT_LIST_DIR}/compress.cmake)
