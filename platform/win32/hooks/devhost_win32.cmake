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
add_executable(qxhost devhost/win32/qxhost_main_win32.cc devhost/win32/window_driver_win32.cc
  devhost/qxhost_run.cc
  devhost/qxhost_cli.cc devhost/qxhost_commands.cc)
target_include_directories(qxhost PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
target_link_libraries(qxhost PRIVATE xl_base user32 shell32)
set_target_properties(qxhost PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/devhost)
add_dependencies(qxhost xlpush QxWeChatApi)

# The end-to-end push scenarios of tests/e2e with qxhost.exe and xlpush.dll under Wine, one CTest
# entry per test class (each starts its own Xvfb display and stand-ins). WindowClosedTest finds
# the window by the process id on it, which Wine sets to that of the process qxhost.exe runs in.
if(XL_BUILD_TESTS)
  foreach(xl_e2e_class FirstRunsTest ThreePostsTest WholeIdTest TailAndGroupsTest FailureTest
                       SlowCycleTest WindowClosedTest OwnAppidTest)
    add_test(NAME e2e_windows.${xl_e2e_class}
      COMMAND ${Python3_EXECUTABLE} -m unittest -v e2e_windows_test.${xl_e2e_class}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/devhost/win32)
    set_tests_properties(e2e_windows.${xl_e2e_class} PROPERTIES
      ENVIRONMENT "XLPUSH_SOURCE_DIR=${CMAKE_SOURCE_DIR};XLPUSH_BUILD_DIR=${CMAKE_BINARY_DIR};PYTHONDONTWRITEBYTECODE=1"
      LABELS e2e TIMEOUT 600)
  endforeach()
endif()
