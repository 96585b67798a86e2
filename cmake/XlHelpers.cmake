# xl_add_library(NAME SOURCES... [DEPS targets...])
#   A static component library with the source root on its include path.
function(xl_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
endfunction()

# xl_add_test(NAME SOURCES... [DEPS targets...] [LABELS labels...])
#   One GoogleTest binary per component, registered with CTest. Tests find the shared test data
#   through XLPUSH_SHARED_DIR (the ../shared folder beside the checkout, when it exists). The main
#   function (tests/support/test_main.cc) exits with 77 when a case skipped itself and none failed:
#   CTest reports that run as skipped, not passed.
function(xl_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT XL_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} xl_test_support xl_test_main GTest::gtest GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR})
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "XLPUSH_SOURCE_DIR=${CMAKE_SOURCE_DIR};XLPUSH_SHARED_DIR=${CMAKE_SOURCE_DIR}/../shared;XLPUSH_BUILD_DIR=${CMAKE_BINARY_DIR}"
    TIMEOUT 300 SKIP_RETURN_CODE 77)
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()
