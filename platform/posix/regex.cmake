# The regular-expression engine adapter: PCRE2 with 16-bit code units.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PCRE2_16 REQUIRED IMPORTED_TARGET libpcre2-16)
xl_add_library(xl_regex_engine SOURCES platform/posix/regex_pcre2.cc DEPS PkgConfig::PCRE2_16)
