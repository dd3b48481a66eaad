# The crash reporter's map data of a program: names and source lines for the
# addresses in its bug reports.
#
# lexaro_add_map_data(target): links a first copy of the executable target,
# "<target>_premap", with a linker map; tools/lexaro-mapdata writes its text
# map ("<target>.map") and the packed form ("<target>.zor") from that map,
# the symbol table and the debug line table; the target itself is then linked
# with the packed data as its resource "EXCEPT" of type "ZOR". Both links
# take the same objects in the same order; the resource adds only to the
# resource section, so the code addresses of the two are the same.
# Call it after the target is complete, in the folder that made it.
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(lexaro_add_map_data target)
  get_target_property(sources ${target} SOURCES)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  get_target_property(options ${target} LINK_OPTIONS)
  get_target_property(compile_options ${target} COMPILE_OPTIONS)
  get_target_property(win32 ${target} WIN32_EXECUTABLE)
  set(premap ${target}_premap)
  set(dir ${CMAKE_CURRENT_BINARY_DIR}/mapdata)
  file(MAKE_DIRECTORY ${dir})
  if(win32)
    add_executable(${premap} WIN32 ${sources})
  else()
    add_executable(${premap} ${sources})
  endif()
  if(libraries)
    target_link_libraries(${premap} PRIVATE ${libraries})
  endif()
  if(options)
    target_link_options(${premap} PRIVATE ${options})
  endif()
  # Its own sources compile as the target's do, or their code would differ in size.
  if(compile_options)
    target_compile_options(${premap} PRIVATE ${compile_options})
  endif()
  target_link_options(${premap} PRIVATE -Wl,-Map=${dir}/${target}.ldmap)
  set_target_properties(${premap} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${dir})
  add_custom_command(
    OUTPUT ${dir}/${target}.zor ${dir}/${target}.map
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_SOURCE_DIR}/tools/lexaro-mapdata
            --exe $<TARGET_FILE:${premap}> --linker-map ${dir}/${target}.ldmap
            --nm ${CMAKE_NM} --objdump ${CMAKE_OBJDUMP}
            --map ${dir}/${target}.map --zor ${dir}/${target}.zor
    DEPENDS ${premap} ${CMAKE_SOURCE_DIR}/tools/lexaro-mapdata ${CMAKE_SOURCE_DIR}/tools/blowfish-pi
    COMMENT "Map data of ${target}"
    VERBATIM)
  file(WRITE ${dir}/${target}_mapdata.rc "EXCEPT ZOR \"${dir}/${target}.zor\"\n")
  set_source_files_properties(${dir}/${target}_mapdata.rc PROPERTIES OBJECT_DEPENDS ${dir}/${target}.zor)
  target_sources(${target} PRIVATE ${dir}/${target}_mapdata.rc)
endfunction()
