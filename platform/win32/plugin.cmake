# The Windows DLL's exports and imports: see hooks/plugin_dll.cmake (run once the plug-in target
# exists).
list(APPEND XL_AFTER_PLUGIN ${CMAKE_SOURCE_DIR}/platform/win32/hooks/plugin_dll.cmake)
