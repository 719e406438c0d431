# Sanitizer builds of the whole tree: -DORVANEL_SANITIZE=address,undefined
# (any list -fsanitize takes) instruments the program, the tests and the
# tools alike. Undefined behaviour stops the run instead of just printing,
# so that CTest sees it as a failure.
set(ORVANEL_SANITIZE "" CACHE STRING "Sanitizers to build with, as -fsanitize takes them (empty: none)")

if(ORVANEL_SANITIZE)
  set(sanitize_flags -fsanitize=${ORVANEL_SANITIZE} -fno-omit-frame-pointer)
  if(ORVANEL_SANITIZE MATCHES "undefined")
    list(APPEND sanitize_flags -fno-sanitize-recover=undefined)
  endif()
  add_compile_options(${sanitize_flags})
  add_link_options(${sanitize_flags})
  message(STATUS "Sanitizers: ${ORVANEL_SANITIZE}")
endif()
