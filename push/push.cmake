# The push cycle, its services and its id ledger.
xl_add_library(xl_push SOURCES push/ledger.cc push/push_cycle.cc push/system_services.cc
  DEPS xl_script_json xl_text xl_encodings xl_http xl_base)
xl_add_test(push_test SOURCES push/ledger_test.cc push/push_cycle_test.cc DEPS xl_push)
