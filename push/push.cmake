# The push cycle and its id ledger.
xl_add_library(xl_push SOURCES push/ledger.cc push/push_cycle.cc push/failure_texts.cc
  DEPS xl_script_json xl_text xl_encodings xl_http xl_host xl_base)
target_compile_definitions(xl_push PRIVATE XL_WECHAT_API_BASE="${XL_WECHAT_API_BASE}")
xl_add_test(push_test SOURCES push/ledger_test.cc push/push_cycle_test.cc push/failure_texts_test.cc DEPS xl_push)
if(TARGET push_test)
  target_compile_definitions(push_test PRIVATE XL_WECHAT_API_BASE="${XL_WECHAT_API_BASE}")
endif()

# The plug-in's window runs PushCycle.
list(APPEND XL_PLUGIN_SOURCES push/push_cycle_for_window.cc)
list(APPEND XL_PLUGIN_LIBS xl_push)
