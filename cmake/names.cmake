# The texture files the program loads, by name without ".qtx", in the order
# it loads them. The program keeps its own list in app/startup.h, and
# tests/unit/startup_test.cpp checks the two against each other. The texture
# set, the packages, the page and the install test take the names from here;
# the shell scripts read them from BUILD/texture-names.txt, one a line, and
# the pages (web/index.html.in, bench/first_frame_page.html.in) as
# ORVANEL_TEXTURE_ARRAY, the items of a JavaScript array of strings.
set(ORVANEL_TEXTURE_NAMES 0 1 2 3 4 5 6 7 8 9 main calc end)
list(TRANSFORM ORVANEL_TEXTURE_NAMES REPLACE "(.+)" "'\\1'" OUTPUT_VARIABLE quoted)
list(JOIN quoted ", " ORVANEL_TEXTURE_ARRAY)
if(NOT CMAKE_SCRIPT_MODE_FILE)
  list(JOIN ORVANEL_TEXTURE_NAMES "\n" lines)
  file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/texture-names.txt CONTENT "${lines}\n")
endif()
