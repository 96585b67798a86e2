# The regular-expression engine adapter: the standard library's ECMAScript regex over UTF-16.
xl_add_library(xl_regex_engine SOURCES platform/win32/regex_wregex.cc)
# The engine's dialect, the same cases for every adapter.
xl_add_test(regex_engine_test SOURCES platform/regex_engine_test.cc DEPS xl_regex_engine)
