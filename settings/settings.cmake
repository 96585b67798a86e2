# The configuration file and the settings window (form, events; the toolkit is behind
# platform/window_toolkit.h).
xl_add_library(xl_settings
  SOURCES settings/settings_form.cc settings/config_file.cc settings/settings_window.cc
  DEPS xl_listening xl_profile xl_window_toolkit)
xl_add_test(settings_test SOURCES settings/settings_window_test.cc DEPS xl_settings)

# Qx_Set and Qx_EventDisable go into the plug-in with the window.
list(APPEND XL_PLUGIN_SOURCES host/window_exports.cc)
list(APPEND XL_PLUGIN_LIBS xl_settings)

# qxhost run: drives the window through GTK.
if(NOT WIN32)
  list(APPEND XL_QXHOST_COMMANDS run)
  list(APPEND XL_QXHOST_SOURCES devhost/qxhost_run.cc devhost/window_driver_gtk.cc)
  list(APPEND XL_QXHOST_LIBS PkgConfig::GTK3)
endif()

# The real window under Xvfb (started by the test when there is no display), through qxhost.
if(NOT WIN32 AND XL_BUILD_TESTS)
  xl_add_test(settings_gtk_test SOURCES settings/settings_gtk_test.cc DEPS xl_settings
              LABELS gtk)
  # The window is driven through the plug-in as qxhost loads it.
  add_dependencies(settings_gtk_test qxhost)
  # GTK and fontconfig keep their caches to the end of the process: their libraries (and only
  # theirs) are suppressed in leak reports.
  set_property(TEST settings_gtk_test APPEND PROPERTY ENVIRONMENT
               "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tests/lsan.supp")
endif()
