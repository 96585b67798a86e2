# The Windows charset and file adapters join xl_base; their extra cases join base_test.
target_sources(xl_base PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/win32/charset_win32.cc
  ${CMAKE_SOURCE_DIR}/platform/win32/files_win32.cc
  ${CMAKE_SOURCE_DIR}/platform/win32/dev_switches_env.cc)
if(TARGET base_test)
  target_sources(base_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/win32/files_win32_test.cc)
endif()
