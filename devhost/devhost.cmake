# The development host (qxhost) and the stand-in of the host's API library. Both land in
# <build>/devhost/, because the plug-in looks for the API library beside the host's executable.
if(NOT WIN32)
  add_library(QxWeChatApi SHARED devhost/qx_wechat_api_standin.cc)
  target_include_directories(QxWeChatApi PRIVATE ${CMAKE_SOURCE_DIR})
  target_link_libraries(QxWeChatApi PRIVATE xl_base)
  set_target_properties(QxWeChatApi PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/devhost
    LINK_DEPENDS ${CMAKE_SOURCE_DIR}/devhost/qx_wechat_api.map)
  target_link_options(QxWeChatApi PRIVATE
    -Wl,--version-script=${CMAKE_SOURCE_DIR}/devhost/qx_wechat_api.map -Wl,--no-undefined)

  # qxhost commands: fragments append names to XL_QXHOST_COMMANDS, sources to XL_QXHOST_SOURCES
  # and libraries to XL_QXHOST_LIBS; the executable is declared once every fragment has run.
  list(APPEND XL_QXHOST_COMMANDS info lifecycle event)
  list(APPEND XL_QXHOST_SOURCES devhost/qxhost_commands.cc)
  list(APPEND XL_AFTER_PLUGIN ${CMAKE_SOURCE_DIR}/devhost/hooks/qxhost.cmake)
endif()
