# Includes go from the tree's root ("host/win32.h", "app/entry.h"), but each
# top-level folder (a room) is reachable only by the targets that are in it
# or link one of its libraries: each room's targets get an include folder in
# the build tree holding nothing but a link to the room, so that an include
# across rooms that no link allows fails to build.

# Gives every target defined under `directory` (and its subfolders) the
# include folder of its room: its own, and, for a library, its users'.
function(orvanel_room_includes directory)
  file(RELATIVE_PATH here ${CMAKE_SOURCE_DIR} ${directory})
  string(REGEX REPLACE "/.*" "" room "${here}")
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  if(room AND targets)
    set(folder ${CMAKE_BINARY_DIR}/rooms/${room})
    if(NOT IS_SYMLINK ${folder}/${room})
      file(MAKE_DIRECTORY ${folder})
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${room} ${folder}/${room} SYMBOLIC)
    endif()
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        target_include_directories(${target} INTERFACE ${folder})
      elseif(type STREQUAL "EXECUTABLE")
        target_include_directories(${target} PRIVATE ${folder})
      elseif(type MATCHES "LIBRARY")
        target_include_directories(${target} PUBLIC ${folder})
      endif()
    endforeach()
  endif()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    orvanel_room_includes(${subdirectory})
  endforeach()
endfunction()
