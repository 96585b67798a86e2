# INI files through the profile functions, stored secrets under DPAPI, and the Win32 window.
xl_add_library(xl_profile
  SOURCES platform/win32/profile_win32.cc platform/win32/secret_dpapi.cc
  DEPS xl_base crypt32)
xl_add_library(xl_window_toolkit SOURCES platform/win32/window_win32.cc DEPS xl_base user32 gdi32)
# The profile and secret cases of every adapter.
xl_add_test(profile_test SOURCES platform/profile_file_test.cc platform/secret_protector_test.cc
            DEPS xl_profile)
