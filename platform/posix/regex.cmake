# The regular-expression engine adapter: PCRE2 with 16-bit code units.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2_16 REQUIRED IMPORTED_TARGET libpcre2-16)
xl_add_library(xl_regex_engine SOURCES platform/posix/regex_pcre2.cc DEPS PkgConfig::PCRE2_16)
# The engine's dialect, the same cases for every adapter.
xl_add_test(regex_engine_test SOURCES platform/regex_engine_test.cc DEPS xl_regex_engine)
