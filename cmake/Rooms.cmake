# termplace_room(<target> <room>)
#
# Every library lives in a room, a folder under src/ (src/<room>/), and is included as
# "<room>/<header>.h". Its headers are linked into a folder of their own,
# <build>/rooms/<target>/<room>/, and that folder is the library's only public include path.
# A source file therefore sees its own room and the rooms of the libraries its library links,
# nothing else: an include that goes against the layers (the core reaching into a front end,
# an engine into the search) fails to compile instead of quietly working.
#
# The headers are the target's sources ending in .h, paths relative to the current source folder
# (subfolders allowed: "cuts/probes.h" is included as "<room>/cuts/probes.h").
function(termplace_room target room)
  set(stage ${CMAKE_BINARY_DIR}/rooms/${target})
  get_target_property(sources ${target} SOURCES)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.h$")
      continue()
    endif()
    set(link ${stage}/${room}/${source})
    get_filename_component(folder ${link} DIRECTORY)
    file(MAKE_DIRECTORY ${folder})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${link} SYMBOLIC)
  endforeach()
  target_include_directories(${target} PUBLIC ${stage})
endfunction()
