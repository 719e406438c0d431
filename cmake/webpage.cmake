# The browser build's output, one static folder: the page, orvanel.js and
# orvanel.wasm (the textures are put beside them by the desktop build's
# cmake/web.cmake). The program keeps its loops: it is unwound at each turn
# it gives the browser and rewound after, for which the waits of the
# backend are named.
set(ORVANEL_WEB_DIR ${CMAKE_BINARY_DIR}/web CACHE PATH "Where the page and the program go")

set_target_properties(orvanel PROPERTIES SUFFIX ".js" RUNTIME_OUTPUT_DIRECTORY ${ORVANEL_WEB_DIR})
# What the page says of a texture the program refused, by the loader's rules.
target_sources(orvanel PRIVATE ${CMAKE_SOURCE_DIR}/web/texture_fault.cpp)
target_link_libraries(orvanel PRIVATE qtxrules)
target_link_options(orvanel PRIVATE
  -sASYNCIFY
  "-sASYNCIFY_IMPORTS=['webYield','webWaitNextMs','webSleep','webAwaitFiles']"
  -sASYNCIFY_STACK_SIZE=65536
  -sEXIT_RUNTIME=1
  -sALLOW_MEMORY_GROWTH=1
  -sENVIRONMENT=web
  # The program's files are the page's, read through host/web/files.js.
  -sFILESYSTEM=0
  # The page makes a new instance for each start (its Start again), each
  # with every value of the program's as at a first start.
  -sMODULARIZE=1
  -sEXPORT_NAME=createOrvanel
  # orvanel.js's first line (web/eager.js) asks Chromium 136 and later to
  # compile all of its functions on the thread that streams it in, not each
  # one on the page's main thread as it first runs: nearly all run before
  # the first frame, and that thread is the one that takes the textures in.
  # Other browsers read a comment.
  "SHELL:--extern-pre-js ${CMAKE_SOURCE_DIR}/web/eager.js"
  "-sEXPORTED_RUNTIME_METHODS=['ccall']")
set_property(TARGET orvanel APPEND PROPERTY LINK_DEPENDS
  ${CMAKE_SOURCE_DIR}/host/web/backend.js ${CMAKE_SOURCE_DIR}/host/web/files.js ${CMAKE_SOURCE_DIR}/host/web/gl.js
  ${CMAKE_SOURCE_DIR}/web/eager.js)

# The page, with the texture names of cmake/names.cmake written into it.
configure_file(${CMAKE_SOURCE_DIR}/web/index.html.in ${ORVANEL_WEB_DIR}/index.html @ONLY)
