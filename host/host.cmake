# Plug-in host interface: HostApi and its records, the event decoders, the information record and
# the process-wide objects (xl_host); the exports themselves go into the plug-in library.

# Finding the host's API library.
if(NOT WIN32)
  xl_add_library(xl_host_library SOURCES platform/posix/host_library_dlopen.cc)
  target_link_libraries(xl_host_library PUBLIC ${CMAKE_DL_LIBS})
endif()

# A host library for tests: records calls, answers scripted replies.
xl_add_library(xl_host_fake SOURCES host/fake_host_library.cc)

# The key is put into a string literal, so only capital letters and digits are accepted.
if(NOT XL_PLUGIN_SKEY MATCHES "^[A-Z0-9]+$")
  message(FATAL_ERROR "XL_PLUGIN_SKEY must consist of capital letters and digits")
endif()

xl_add_library(xl_host
  SOURCES host/host_api.cc host/host_records.cc host/host_events.cc host/plugin_info.cc
          host/process_objects.cc
  DEPS xl_json xl_script_json xl_push xl_host_library xl_base)
target_compile_definitions(xl_host PRIVATE XL_PLUGIN_SKEY="${XL_PLUGIN_SKEY}"
  XL_WECHAT_API_BASE="${XL_WECHAT_API_BASE}")

xl_add_test(host_test
  SOURCES host/host_api_test.cc host/host_events_test.cc host/plugin_info_test.cc
          host/process_objects_test.cc
  DEPS xl_host xl_host_fake)
if(TARGET host_test)
  target_compile_definitions(host_test PRIVATE XL_PLUGIN_SKEY="${XL_PLUGIN_SKEY}"
    XL_WECHAT_API_BASE="${XL_WECHAT_API_BASE}")
endif()

# The exports of the information, lifecycle and event entry points, and module start-up.
list(APPEND XL_PLUGIN_SOURCES host/exports.cc host/event_exports.cc host/module_startup.cc
  host/push_cycle_for_window.cc)
list(APPEND XL_PLUGIN_LIBS xl_host)
