# INI files and stored-secret protection (libsodium), and the GTK 3 window toolkit.
find_package(PkgConfig REQUIRED)
pkg_check_modules(SODIUM REQUIRED IMPORTED_TARGET libsodium)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
xl_add_library(xl_profile
  SOURCES platform/posix/profile_file_posix.cc platform/posix/secret_sodium.cc
  DEPS xl_base PkgConfig::SODIUM)
xl_add_library(xl_window_toolkit SOURCES platform/posix/window_gtk.cc DEPS xl_base PkgConfig::GTK3)
