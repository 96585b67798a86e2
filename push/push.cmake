# The push cycle and its id ledger.
xl_add_library(xl_push SOURCES push/ledger.cc DEPS xl_base)
xl_add_test(push_test SOURCES push/ledger_test.cc DEPS xl_push)
