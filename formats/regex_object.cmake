# RegexObject over the platform's regular-expression engine (xl_regex_engine: the PCRE2 adapter
# in platform/posix/regex.cmake).
xl_add_library(xl_regex SOURCES formats/regex_object.cc DEPS xl_regex_engine xl_text xl_base)
xl_add_test(regex_object_test SOURCES formats/regex_object_test.cc DEPS xl_regex)
list(APPEND XL_XLTOOL_COMMANDS regex)
list(APPEND XL_XLTOOL_SOURCES tools/xltool_regex.cc)
list(APPEND XL_XLTOOL_LIBS xl_regex)
