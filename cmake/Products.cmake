# The plug-in library. Components append their export sources to XL_PLUGIN_SOURCES and the
# libraries they need to XL_PLUGIN_LIBS in their fragments; everything but the exports is hidden.
if(XL_PLUGIN_SOURCES)
  add_library(xlpush SHARED ${XL_PLUGIN_SOURCES})
  target_link_libraries(xlpush PRIVATE ${XL_PLUGIN_LIBS})
  target_include_directories(xlpush PRIVATE ${CMAKE_SOURCE_DIR})
  if(WIN32)
    set_target_properties(xlpush PROPERTIES PREFIX "")
    target_link_options(xlpush PRIVATE ${CMAKE_SOURCE_DIR}/host/xlpush.def -Wl,--enable-stdcall-fixup)
  else()
    target_link_options(xlpush PRIVATE
      -Wl,--version-script=${CMAKE_SOURCE_DIR}/host/exports.map -Wl,--no-undefined)
    set_target_properties(xlpush PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/host/exports.map)
  endif()
  foreach(hook IN LISTS XL_AFTER_PLUGIN)
    include(${hook})
  endforeach()
endif()

# xltool: fragments append their command names to XL_XLTOOL_COMMANDS, their sources to
# XL_XLTOOL_SOURCES and their libraries to XL_XLTOOL_LIBS.
if(XL_XLTOOL_COMMANDS)
  set(list_file ${CMAKE_BINARY_DIR}/generated/xltool_command_list.inc)
  set(content "")
  foreach(cmd IN LISTS XL_XLTOOL_COMMANDS)
    string(APPEND content "XLTOOL_COMMAND(${cmd})\n")
  endforeach()
  file(CONFIGURE OUTPUT ${list_file} CONTENT "${content}")
  add_executable(xltool tools/xltool_main.cc ${XL_XLTOOL_SOURCES})
  target_include_directories(xltool PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(xltool PRIVATE ${XL_XLTOOL_LIBS})
endif()
