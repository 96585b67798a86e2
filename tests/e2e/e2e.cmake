# End-to-end tests: qxhost runs the built plug-in against the stand-in services (standins/) on
# 127.0.0.1, under a private Xvfb display. They need qxhost, libxlpush.so and libQxWeChatApi.so
# from this build tree.
if(XL_BUILD_TESTS AND NOT WIN32)
  set(xl_e2e_env
    "XLPUSH_SOURCE_DIR=${CMAKE_SOURCE_DIR}" "XLPUSH_BUILD_DIR=${CMAKE_BINARY_DIR}"
    "PYTHONDONTWRITEBYTECODE=1")
  if(XL_SANITIZE)
    # GTK and fontconfig keep allocations until exit: their libraries (and only theirs) are
    # suppressed in leak reports.
    list(APPEND xl_e2e_env "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
  endif()
  # One CTest entry per test class, so that they run side by side (each has its own display).
  foreach(xl_e2e_class FirstRunsTest ThreePostsTest WholeIdTest TailAndGroupsTest FailureTest
                       SlowCycleTest WindowClosedTest OwnAppidTest)
    add_test(NAME e2e_push_cycle.${xl_e2e_class}
      COMMAND ${Python3_EXECUTABLE} -m unittest -v push_cycle_test.${xl_e2e_class}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/e2e)
    set_tests_properties(e2e_push_cycle.${xl_e2e_class} PROPERTIES
      ENVIRONMENT "${xl_e2e_env}" LABELS e2e TIMEOUT 600)
  endforeach()
  # Fault scenarios: hangs, resets, garbage, huge bodies, bad certificates, no host library, a
  # full disk, kills.
  foreach(xl_e2e_class HangingForumTest WeChatGarbageTest HugeBodyTest BadCertificateTest
                       HostLibraryMissingTest DiskFullTest KilledProcessTest)
    add_test(NAME e2e_faults.${xl_e2e_class}
      COMMAND ${Python3_EXECUTABLE} -m unittest -v faults_test.${xl_e2e_class}
      WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/tests/e2e)
    set_tests_properties(e2e_faults.${xl_e2e_class} PROPERTIES
      ENVIRONMENT "${xl_e2e_env}" LABELS e2e TIMEOUT 600)
  endforeach()
endif()
