# INI files and stored-secret protection (libsodium), and the GTK 3 window toolkit.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
xl_add_library(xl_profile
  SOURCES platform/posix/profile_file_posix.cc platform/posix/secret_sodium.cc
  DEPS xl_base PkgConfig::SODIUM)
xl_add_library(xl_window_toolkit SOURCES platform/posix/window_gtk.cc DEPS xl_base PkgConfig::GTK3)
# The profile and secret cases of every adapter, and this adapter's extras.
xl_add_test(profile_test
  SOURCES platform/profile_file_test.cc platform/secret_protector_test.cc
          platform/posix/profile_file_posix_test.cc platform/posix/secret_sodium_test.cc
  DEPS xl_profile)
# The window toolkit's cases of every adapter, on a real GTK window (under a private Xvfb when
# there is no display). GTK and fontconfig keep their caches to the end of the process: their
# libraries (and only theirs) are suppressed in leak reports.
xl_add_test(window_toolkit_test SOURCES platform/window_toolkit_test.cc DEPS xl_window_toolkit
            LABELS gtk)
if(TARGET window_toolkit_test)
  set_property(TEST window_toolkit_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
endif()
