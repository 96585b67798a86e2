# The push cycle, its services and its id ledger; what the operator is shown of it.
xl_add_library(xl_push SOURCES push/ledger.cc push/push_cycle.cc push/system_services.cc
  push/failure_texts.cc push/cycle_log.cc push/status_text.cc push/admin_alert.cc
  push/cycle_watch.cc
  DEPS xl_script_json xl_json xl_text xl_encodings xl_http xl_base)
xl_add_test(push_test SOURCES push/ledger_test.cc push/push_cycle_test.cc
  push/failure_texts_test.cc push/cycle_log_test.cc push/admin_alert_test.cc
  push/cycle_watch_test.cc DEPS xl_push)
