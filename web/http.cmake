# The three request operations, the URL functions and the HTTP stack adapter under them.
find_package(CURL REQUIRED)
set(XL_HTTP_STACK_SOURCES platform/posix/http_curl.cc)
xl_add_library(xl_http
  SOURCES web/http_text_request.cc web/http_object_request.cc web/http_simple_request.cc
          web/http_common.cc web/url_parts.cc ${XL_HTTP_STACK_SOURCES}
  DEPS xl_headers xl_encodings xl_regex xl_base CURL::libcurl)
xl_add_test(http_test
  SOURCES web/http_text_request_test.cc web/http_object_request_test.cc
          web/http_simple_request_test.cc web/url_parts_test.cc tests/servers/loopback_servers.cc
  DEPS xl_http)
