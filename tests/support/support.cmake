# Portable test support (scratch directories, environment, a refused port, child processes,
# unprivileged runs) and the main function of every gtest program; linked by xl_add_test.
if(XL_BUILD_TESTS)
  if(WIN32)
    add_library(xl_test_support STATIC tests/support/test_support_win32.cc)
    target_link_libraries(xl_test_support PUBLIC ws2_32)
  else()
    add_library(xl_test_support STATIC tests/support/test_support_posix.cc)
  endif()
  target_include_directories(xl_test_support PUBLIC ${CMAKE_SOURCE_DIR})
  add_library(xl_test_main STATIC tests/support/test_main.cc)
  target_link_libraries(xl_test_main PUBLIC GTest::gtest)
endif()
