# Installation: `cmake --install BUILD --prefix P` lays out
#   P/lib/orvanel/orvanel                   the program
#   P/share/orvanel/textures/*.qtx          its texture set
#   P/bin/orvanel                           a launcher that starts it there
#   P/bin/qtx                               the texture tool
#   P/share/applications/orvanel.desktop    the desktop entry
#   P/share/icons/hicolor/64x64/apps/orvanel.png, made from the texture set
if(WIN32)
  return()
endif()

set(ORVANEL_PACKAGING ${CMAKE_CURRENT_LIST_DIR}/../packaging)
find_package(PNG REQUIRED)

add_executable(make_icon ${ORVANEL_PACKAGING}/make_icon.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/tools/qtx/qtxfile.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tools/qtx/pngfile.cpp)
target_link_libraries(make_icon PRIVATE PNG::PNG)
set(ORVANEL_ICON ${CMAKE_BINARY_DIR}/packaging/orvanel.png)
add_custom_command(
  OUTPUT ${ORVANEL_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND make_icon ${CMAKE_BINARY_DIR}/textures ${ORVANEL_ICON}
  DEPENDS make_icon textures ${CMAKE_BINARY_DIR}/textures/main.qtx
  COMMENT "Making the icon from the texture set"
  VERBATIM)
add_custom_target(icon ALL DEPENDS ${ORVANEL_ICON})

install(TARGETS orvanel RUNTIME DESTINATION lib/orvanel)
install(TARGETS qtx RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_BINARY_DIR}/textures/ DESTINATION share/orvanel/textures FILES_MATCHING PATTERN "*.qtx")
install(PROGRAMS ${ORVANEL_PACKAGING}/orvanel.sh DESTINATION bin RENAME orvanel)
install(FILES ${ORVANEL_PACKAGING}/orvanel.desktop DESTINATION share/applications)
install(FILES ${ORVANEL_ICON} DESTINATION share/icons/hicolor/64x64/apps)

if(ORVANEL_TESTS)
  add_test(NAME install_layout
    COMMAND ${ORVANEL_PACKAGING}/install_test.sh ${CMAKE_BINARY_DIR})
  set_tests_properties(install_layout PROPERTIES LABELS install TIMEOUT 120)
endif()
