# The Win32 window adapter against a real window (the tests run under Xvfb).
xl_add_test(win32_window_test
  SOURCES platform/window_toolkit_test.cc platform/win32/window_win32_test.cc
  DEPS xl_window_toolkit)
