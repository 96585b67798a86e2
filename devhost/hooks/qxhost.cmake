# Included after the plug-in target exists and every fragment has registered its qxhost commands.
set(qxhost_list_file ${CMAKE_BINARY_DIR}/generated/qxhost_command_list.inc)
set(qxhost_list "")
foreach(cmd IN LISTS XL_QXHOST_COMMANDS)
  string(APPEND qxhost_list "QXHOST_COMMAND(${cmd})\n")
endforeach()
file(CONFIGURE OUTPUT ${qxhost_list_file} CONTENT "${qxhost_list}")

add_executable(qxhost devhost/qxhost_main.cc devhost/qxhost_cli.cc ${XL_QXHOST_SOURCES})
target_include_directories(qxhost PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(qxhost PRIVATE xl_base ${XL_QXHOST_LIBS} ${CMAKE_DL_LIBS})
set_target_properties(qxhost PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/devhost)
# Building qxhost builds what it loads.
add_dependencies(qxhost xlpush QxWeChatApi)

# The plug-in loaded the way the host loads it. The test binary lives beside qxhost and the
# stand-in library, so the plug-in's HostApi finds the stand-in as it does under qxhost.
xl_add_test(qxhost_test SOURCES devhost/qxhost_test.cc DEPS xl_host)
if(TARGET qxhost_test)
  set_target_properties(qxhost_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/devhost)
  target_compile_definitions(qxhost_test PRIVATE
    XL_QXHOST_PATH="$<TARGET_FILE:qxhost>"
    XL_PLUGIN_PATH="$<TARGET_FILE:xlpush>"
    XL_STANDIN_PATH="$<TARGET_FILE:QxWeChatApi>"
    XL_PLUGIN_SKEY="${XL_PLUGIN_SKEY}")
  add_dependencies(qxhost_test qxhost)
endif()
