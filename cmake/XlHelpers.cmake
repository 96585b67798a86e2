# xl_folder_headers(TARGET SCOPE)
#   Puts the headers of the target's own top folder on its include path (SCOPE PRIVATE) or also
#   on that of everything that links it (PUBLIC, INTERFACE), and no other folder's. Headers are
#   named from the source root ("web/url_parts.h"), so each top folder gets a directory of its own
#   in the build tree that holds only a link to that folder: a file sees the headers of the folders
#   whose libraries its target links, and nothing else.
function(xl_folder_headers target scope)
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${folder}")
  set(dir ${PROJECT_BINARY_DIR}/include/${folder})
  if(NOT EXISTS ${dir}/${folder})
    file(MAKE_DIRECTORY ${dir})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${dir}/${folder} SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} ${dir})
endfunction()

# xl_add_test(NAME SOURCES... [DEPS targets...] [LABELS labels...])
#   One GoogleTest binary per component, registered with CTest under NAME. Tests find the shared
#   test data through XLPUSH_SHARED_DIR (the ../shared folder beside the checkout, when it exists).
#   Test programs are development builds: they read the development switches. The main function
#   (tests/support/test_main.cc) exits with 77 when a case skipped itself and none failed: CTest
#   reports that run as skipped, not passed.
function(xl_add_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;LABELS" ${ARGN})
  if(NOT XL_BUILD_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} xl_test_support xl_test_main GTest::gtest
                                        GTest::gmock)
  xl_folder_headers(${name} PRIVATE)
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "XLPUSH_SOURCE_DIR=${PROJECT_SOURCE_DIR};XLPUSH_SHARED_DIR=${PROJECT_SOURCE_DIR}/../shared;XLPUSH_BUILD_DIR=${PROJECT_BINARY_DIR}"
    TIMEOUT 300 SKIP_RETURN_CODE 77)
  if(XL_SANITIZER_TEST_ENV)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT ${XL_SANITIZER_TEST_ENV})
  endif()
  if(ARG_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${ARG_LABELS}")
  endif()
endfunction()

# xl_windows_test_filter(NAME CASES REASON)
#   Cases (gtest names, ':' between them) of test NAME that check behaviour the Windows build does
#   not have. They do not run there: the test's main function (tests/support/test_main.cc) reports
#   each as skipped with REASON, so that the run shows as skipped in CTest and CI sees the cases
#   (list them in .ci/expected_skips.txt). REASON holds none of the characters | ; =.
function(xl_windows_test_filter name cases reason)
  if(reason MATCHES "[|;=]")
    message(FATAL_ERROR "xl_windows_test_filter(${name}): the reason may not hold | ; or =")
  endif()
  if(WIN32 AND TEST ${name})
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "XLPUSH_LEFT_OUT=string_append:${cases}=${reason}|")
  endif()
endfunction()
