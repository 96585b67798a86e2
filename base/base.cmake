# Shared types, UTF-8, GBK literals and the portable part of the charset adapters; the charset and
# file adapters join this library from platform/<os>/.
xl_add_library(xl_base SOURCES base/utf8.cc base/event_pump.cc platform/charset_tables.cc)
xl_add_test(base_test SOURCES base/utf8_test.cc base/charset_test.cc base/files_test.cc DEPS xl_base)
