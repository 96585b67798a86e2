# The Windows charset and file adapters join xl_base. Their tests replace the POSIX twins in
# base_test (those compare against ICU and use POSIX calls); the cases are the same.
target_sources(xl_base PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/win32/charset_win32.cc
  ${CMAKE_SOURCE_DIR}/platform/win32/files_win32.cc)
if(TARGET base_test)
  get_target_property(xl_base_test_sources base_test SOURCES)
  list(FILTER xl_base_test_sources EXCLUDE REGEX "base/(charset|files)_test\\.cc$")
  list(APPEND xl_base_test_sources
    ${CMAKE_SOURCE_DIR}/platform/win32/charset_win32_test.cc
    ${CMAKE_SOURCE_DIR}/platform/win32/files_win32_test.cc)
  set_property(TARGET base_test PROPERTY SOURCES ${xl_base_test_sources})
endif()
