# The clock that spins while the program waits, as the Windows program's
# does, for the benchmarks' figures beside the program's paced clock: a
# variant of a backend library, from the same sources, with the same links
# and link options, built with HOST_PLAIN_SPIN.

# Makes <backend>_spin beside the backend library <backend> (call it where
# <backend> is defined, so that its sources are found as they are).
function(orvanel_spin_variant backend)
  get_target_property(type ${backend} TYPE)
  string(REPLACE "_LIBRARY" "" type "${type}")
  get_target_property(sources ${backend} SOURCES)
  add_library(${backend}_spin ${type} EXCLUDE_FROM_ALL ${sources})
  get_target_property(libraries ${backend} LINK_LIBRARIES)
  if(libraries)
    target_link_libraries(${backend}_spin PUBLIC ${libraries})
  endif()
  get_target_property(link_options ${backend} INTERFACE_LINK_OPTIONS)
  if(link_options)
    target_link_options(${backend}_spin INTERFACE ${link_options})
  endif()
  target_compile_definitions(${backend}_spin PRIVATE HOST_PLAIN_SPIN)
endfunction()
