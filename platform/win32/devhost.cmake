# The Windows development host (qxhost.exe) and the stand-in QxWeChatApi.DLL: see
# hooks/devhost_win32.cmake (run once the plug-in target exists).
list(APPEND XL_AFTER_PLUGIN ${CMAKE_SOURCE_DIR}/platform/win32/hooks/devhost_win32.cmake)
