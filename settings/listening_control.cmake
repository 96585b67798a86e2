# The start/stop button and push timer of the settings window.
xl_add_library(xl_listening SOURCES settings/listening_control.cc DEPS xl_base)
# The test borrows the settings form and its fake view (xl_settings is declared later; CMake
# resolves target names at generation).
xl_add_test(listening_test SOURCES settings/listening_control_test.cc DEPS xl_listening xl_settings)
