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
