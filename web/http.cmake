# The three request operations, the URL functions and the HTTP stack adapter under them.
find_package(CURL REQUIRED)
set(XL_HTTP_STACK_SOURCES platform/posix/http_curl.cc)
xl_add_library(xl_http SOURCES ${XL_HTTP_STACK_SOURCES} DEPS xl_base CURL::libcurl)
