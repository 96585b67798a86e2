# Shared types, UTF-8, GBK literals and the portable part of the charset adapters; the charset and
# file adapters join this library from platform/<os>/.
xl_add_library(xl_base SOURCES base/utf8.cc platform/event_pump.cc platform/charset_tables.cc)
xl_add_test(base_test SOURCES base/utf8_test.cc platform/charset_test.cc platform/files_test.cc DEPS xl_base)

# Text operations on GBK text (split, cut, replace, find, keep Chinese characters).
xl_add_library(xl_text SOURCES base/text_utils.cc DEPS xl_base)
xl_add_test(text_utils_test SOURCES base/text_utils_test.cc DEPS xl_text)
