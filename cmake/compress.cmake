# Writes the precompressed siblings of a static folder's files, NAME.br
# (brotli, quality 11) and NAME.gz (gzip -9, without name or time), as
# nginx's gzip_static and Caddy's precompressed serve them in NAME's place
# (scripts/serve-web does the same). Only those that come out smaller are
# kept: the PNG icons are compressed already. Included by
# cmake/webapp.cmake for the page's folder once its files are written, and
# run by the page benchmarks on their yardstick folders:
#
#   cmake -DFOLDER=... -P compress.cmake
find_program(ORVANEL_BROTLI brotli)
find_program(ORVANEL_GZIP gzip)
set(codings)
if(ORVANEL_BROTLI)
  list(APPEND codings br)
else()
  message(WARNING "No brotli (Debian's package brotli): no .br files in ${FOLDER}")
endif()
if(ORVANEL_GZIP)
  list(APPEND codings gz)
else()
  message(WARNING "No gzip (Debian's package gzip): no .gz files in ${FOLDER}")
endif()

file(GLOB files LIST_DIRECTORIES false ${FOLDER}/*)
list(FILTER files EXCLUDE REGEX "\\.(br|gz)$")
foreach(file ${files})
  foreach(coding ${codings})
    set(sibling ${file}.${coding})
    # A sibling older than its file was made from an earlier build of it.
    if(EXISTS ${sibling} AND NOT ${file} IS_NEWER_THAN ${sibling})
      continue()
    endif()
    if(coding STREQUAL br)
      execute_process(COMMAND ${ORVANEL_BROTLI} --quality=11 --force --output=${sibling} ${file}
                      RESULT_VARIABLE failed)
    else()
      execute_process(COMMAND ${ORVANEL_GZIP} -9 --no-name --stdout ${file} OUTPUT_FILE ${sibling}
                      RESULT_VARIABLE failed)
    endif()
    if(failed)
      message(FATAL_ERROR "Compressing ${file} to ${sibling} failed: ${failed}")
    endif()
    file(SIZE ${file} size)
    file(SIZE ${sibling} compressed)
    if(NOT compressed LESS size)
      file(REMOVE ${sibling})
    endif()
  endforeach()
endforeach()
