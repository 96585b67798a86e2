# Included after the plug-in target exists (Windows build only). qxhost.exe and the stand-in
# QxWeChatApi.DLL land in <build>/devhost/, because the plug-in loads the API library from the
# directory of the host's executable. The stand-in's exports are undecorated (--kill-at) like the
# real library's, so that GetProcAddress finds Api_SendTextMsg by that name.
add_library(QxWeChatApi SHARED devhost/qx_wechat_api_standin.cc)
target_include_directories(QxWeChatApi PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(QxWeChatApi PRIVATE xl_base)
target_link_options(QxWeChatApi PRIVATE -Wl,--kill-at)
set_target_properties(QxWeChatApi PROPERTIES PREFIX "" OUTPUT_NAME QxWeChatApi SUFFIX ".DLL"
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/devhost)

set(qxhost_win32_commands info lifecycle event run)
set(qxhost_list "")
foreach(cmd IN LISTS qxhost_win32_commands)
  string(APPEND qxhost_list "QXHOST_COMMAND(${cmd})\n")
endforeach()
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/generated/qxhost_command_list.inc
  CONTENT "${qxhost_list}")
add_executable(qxhost devhost/win32/qxhost_main_win32.cc devhost/win32/qxhost_run_win32.cc
  devhost/qxhost_commands.cc)
target_include_directories(qxhost PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(qxhost PRIVATE xl_base user32 shell32)
set_target_properties(qxhost PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/devhost)
add_dependencies(qxhost xlpush QxWeChatApi)
