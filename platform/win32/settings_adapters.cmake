# INI files through the profile functions, stored secrets under DPAPI, and the Win32 window.
xl_add_library(xl_profile
  SOURCES platform/win32/profile_win32.cc platform/win32/secret_dpapi.cc
  DEPS xl_base crypt32)
xl_add_library(xl_window_toolkit SOURCES platform/win32/window_win32.cc DEPS xl_base user32 gdi32)
