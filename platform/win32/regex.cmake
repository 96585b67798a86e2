# The regular-expression engine adapter: the standard library's ECMAScript regex over UTF-16.
xl_add_library(xl_regex_engine SOURCES platform/win32/regex_wregex.cc)
