# Installation: `cmake --install BUILD --prefix P` lays out
#   P/lib/orvanel/orvanel                   the program
#   P/share/orvanel/textures/*.qtx          its texture set
#   P/bin/orvanel                           a launcher that starts it there
#   P/bin/qtx                               the texture tool
#   P/share/applications/orvanel.desktop    the desktop entry
#   P/share/icons/hicolor/64x64/apps/orvanel.png, the icon made in tools/
#   P/share/man/man6/orvanel.6.gz, P/share/man/man1/qtx.1.gz
#   P/share/doc/orvanel/copyright and changelog.gz
# The Debian package (cmake/packages.cmake) is made from the same rules.

set(ORVANEL_PACKAGING ${CMAKE_CURRENT_LIST_DIR}/../packaging)

# The manual pages and the changelog carry the project's version, and are
# compressed as Debian wants them: gzip -9, with no name or time stamp, so
# that the same sources give the same bytes.
set(ORVANEL_DOCS)
foreach(doc orvanel.6 qtx.1 changelog)
  set(source ${ORVANEL_PACKAGING}/${doc})
  if(NOT EXISTS ${source})
    set(source ${source}.in)
  endif()
  configure_file(${source} ${CMAKE_BINARY_DIR}/packaging/${doc} @ONLY)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/packaging/${doc}.gz
    COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/packaging/${doc}
    DEPENDS ${CMAKE_BINARY_DIR}/packaging/${doc}
    VERBATIM)
  list(APPEND ORVANEL_DOCS ${CMAKE_BINARY_DIR}/packaging/${doc}.gz)
endforeach()
add_custom_target(docs ALL DEPENDS ${ORVANEL_DOCS})

# Folders made by the installation are 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS orvanel RUNTIME DESTINATION lib/orvanel)
install(TARGETS qtx RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_BINARY_DIR}/textures/ DESTINATION share/orvanel/textures FILES_MATCHING PATTERN "*.qtx")
install(PROGRAMS ${ORVANEL_PACKAGING}/orvanel.sh DESTINATION bin RENAME orvanel)
install(FILES ${ORVANEL_PACKAGING}/orvanel.desktop DESTINATION share/applications)
install(FILES ${ORVANEL_ICON} DESTINATION share/icons/hicolor/64x64/apps)
install(FILES ${CMAKE_BINARY_DIR}/packaging/orvanel.6.gz DESTINATION share/man/man6)
install(FILES ${CMAKE_BINARY_DIR}/packaging/qtx.1.gz DESTINATION share/man/man1)
install(FILES ${ORVANEL_PACKAGING}/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  DESTINATION share/doc/orvanel)
