# The two targets each plug-in format's folder builds: its adapter, a static
# library on the effect core, and the module a host loads.

# zrv4_adapter(TARGET SOURCES src... [EDITOR_SOURCES src...] [LINK lib...] [IR_FILES])
# The adapter's SOURCES on the effect core and the LINK libraries; IR_FILES
# adds the reader of the player's impulse responses where the build has one.
# Where the build has the panel, EDITOR_SOURCES join it with the panel, and
# ZRV4_WITH_EDITOR=1 holds for it and for what is built on it.
function(zrv4_adapter target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "IR_FILES" "" "SOURCES;EDITOR_SOURCES;LINK")
  add_library(${target} STATIC ${arg_SOURCES})
  target_link_libraries(${target} PUBLIC zrv4_core ${arg_LINK})
  if(arg_IR_FILES AND TARGET zrv4_irfile)
    target_link_libraries(${target} PUBLIC zrv4_irfile)
  endif()
  if(TARGET zrv4_editor)
    target_sources(${target} PRIVATE ${arg_EDITOR_SOURCES})
    target_link_libraries(${target} PUBLIC zrv4_editor)
    target_compile_definitions(${target} PUBLIC ZRV4_WITH_EDITOR=1)
  endif()
endfunction()

# zrv4_module(TARGET OUTPUT_NAME name [SUFFIX suffix] [DIRECTORY dir] EXPORTS file
#             SOURCES src... [LINK lib...])
# The module name+suffix (the platform's own suffix by default) in dir (the
# build folder by default), from SOURCES and the LINK libraries. It exports
# its entry points and nothing else: hidden visibility for our code, no
# symbols of the static libraries, and the list of entry points, file.map as
# a version script (Linux) or file.def as a module definition file (Windows,
# where the runtime comes from the toolchain's -static, so that only system
# DLLs are imported, and Release builds are stripped).
function(zrv4_module target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "OUTPUT_NAME;SUFFIX;DIRECTORY;EXPORTS" "SOURCES;LINK")
  if(NOT arg_SUFFIX)
    set(arg_SUFFIX ${CMAKE_SHARED_MODULE_SUFFIX})
  endif()
  if(NOT arg_DIRECTORY)
    set(arg_DIRECTORY ${CMAKE_BINARY_DIR})
  endif()
  add_library(${target} MODULE ${arg_SOURCES})
  target_link_libraries(${target} PRIVATE ${arg_LINK})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${arg_OUTPUT_NAME} SUFFIX ${arg_SUFFIX}
    LIBRARY_OUTPUT_DIRECTORY ${arg_DIRECTORY})
  set(exports ${CMAKE_CURRENT_SOURCE_DIR}/${arg_EXPORTS})
  if(WIN32)
    target_sources(${target} PRIVATE ${exports}.def)
    target_link_options(${target} PRIVATE -Wl,--exclude-all-symbols -Wl,--no-undefined $<$<CONFIG:Release>:-s>)
  else()
    set_target_properties(${target} PROPERTIES LINK_DEPENDS ${exports}.map)
    target_link_options(${target} PRIVATE
      -Wl,--exclude-libs,ALL
      -Wl,--version-script=${exports}.map
      -Wl,--no-undefined)
  endif()
endfunction()
