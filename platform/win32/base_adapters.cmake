# The Windows charset and file adapters join xl_base. base_test keeps the portable charset cases;
# the file cases use POSIX calls, so their Windows twin replaces them.
target_sources(xl_base PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/win32/charset_win32.cc
  ${CMAKE_SOURCE_DIR}/platform/win32/files_win32.cc
  ${CMAKE_SOURCE_DIR}/platform/win32/dev_switches_env.cc)
if(TARGET base_test)
  get_target_property(xl_base_test_sources base_test SOURCES)
  list(FILTER xl_base_test_sources EXCLUDE REGEX "base/files_test\\.cc$")
  list(APPEND xl_base_test_sources ${CMAKE_SOURCE_DIR}/platform/win32/files_win32_test.cc)
  set_property(TARGET base_test PROPERTY SOURCES ${xl_base_test_sources})
endif()
