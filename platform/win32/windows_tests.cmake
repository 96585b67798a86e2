# The test programs of the Windows build. Their sources are the portable tests of each component;
# the few POSIX calls they make for scratch directories and the environment come from a shim
# forced into every test program. Programs listed in XL_WINDOWS_SKIPPED_TESTS are left out and
# shown as disabled by CTest; XL_WINDOWS_EXCLUDED_CASES_<program> names the cases (a gtest
# negative filter) that check POSIX-only behaviour and are not run on Windows.
set(XL_WINDOWS_SKIPPED_TESTS "")
# The libsodium key file (mode bits, its path in error texts) has no counterpart under DPAPI;
# the settings window cases build their expected paths with "/"; the profile cases expect the
# POSIX adapter's strerror texts, and Wine's profile functions rewrite the whole file (CR LF
# everywhere) where Windows edits it in place.
set(XL_WINDOWS_EXCLUDED_CASES_settings_test
  "SecretTest.RoundTripCreatesAPrivateKeyFileOnFirstUse:SecretTest.UnusableKeyFileFailsProtection:SecretTest.ValuesThatDoNotDecryptLoadEmpty:SettingsWindowTest.*:ProfileFileTest.ReplacesInPlaceAndKeepsOtherLines:ProfileFileTest.WriteFailureGivesTheReasonAndChangesNothing:ProfileFileTest.WritesCreateFileAndSectionsWithCrLf")

function(xl_windows_tests)
  get_property(tests DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY TESTS)
  foreach(name IN LISTS tests)
    if(TARGET ${name})
      target_compile_options(${name} PRIVATE
        -include ${CMAKE_SOURCE_DIR}/platform/win32/posix_test_shim.h)
    endif()
  endforeach()
  foreach(name IN LISTS tests)
    if(DEFINED XL_WINDOWS_EXCLUDED_CASES_${name})
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "GTEST_FILTER=-${XL_WINDOWS_EXCLUDED_CASES_${name}}")
    endif()
  endforeach()
  foreach(name IN LISTS XL_WINDOWS_SKIPPED_TESTS)
    if(TARGET ${name})
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
      set_tests_properties(${name} PROPERTIES DISABLED ON)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL xl_windows_tests)
