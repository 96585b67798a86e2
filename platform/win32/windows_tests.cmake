# Test programs whose sources still call POSIX-only functions (mkdtemp, getuid, chmod-based
# permission checks) cannot be cross-built yet; they are left out of the Windows build and shown
# as disabled by CTest until their tests are portable.
set(XL_WINDOWS_SKIPPED_TESTS push_test)

function(xl_windows_skip_tests)
  foreach(name IN LISTS XL_WINDOWS_SKIPPED_TESTS)
    if(TARGET ${name})
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
      set_tests_properties(${name} PROPERTIES DISABLED ON)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL xl_windows_skip_tests)
