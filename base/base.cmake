# Shared types, UTF-8, GBK literals and the portable part of the charset adapters; the charset and
# file adapters join this library from platform/<os>/.
xl_add_library(xl_base SOURCES base/utf8.cc base/event_pump.cc platform/charset_tables.cc)
# The charset and file cases run against whichever adapters joined xl_base; the adapters add their
# own extras to base_test.
xl_add_test(base_test SOURCES base/utf8_test.cc platform/charset_test.cc platform/files_test.cc
            DEPS xl_base)
