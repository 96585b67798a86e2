# The push cycle, its services, its id ledger and the operator's failure texts.
xl_add_library(xl_push
  SOURCES push/ledger.cc push/outbox.cc push/push_cycle.cc push/system_services.cc push/failure_texts.cc
  DEPS xl_json xl_script_json xl_text xl_encodings xl_http xl_base)
xl_add_test(push_test
  SOURCES push/ledger_test.cc push/push_cycle_test.cc push/delivery_test.cc
          push/failure_texts_test.cc DEPS xl_push)
