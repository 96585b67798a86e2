# The HTTP stack adapter under the request operations (web/http.cmake): libcurl with OpenSSL.
find_package(CURL REQUIRED)
set(XL_HTTP_STACK_SOURCES platform/posix/http_curl.cc)
set(XL_HTTP_STACK_LIBS CURL::libcurl)
