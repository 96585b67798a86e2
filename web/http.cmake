# The three request operations and the URL functions, over the HTTP stack adapter that the
# platform fragment chose (XL_HTTP_STACK_SOURCES, XL_HTTP_STACK_LIBS).
xl_add_library(xl_http
  SOURCES web/http_text_request.cc web/http_object_request.cc web/http_simple_request.cc
          web/http_common.cc web/url_parts.cc ${XL_HTTP_STACK_SOURCES}
  DEPS xl_headers xl_encodings xl_regex xl_base ${XL_HTTP_STACK_LIBS})
xl_add_test(http_test
  SOURCES web/http_text_request_test.cc web/http_object_request_test.cc
          web/http_simple_request_test.cc web/url_parts_test.cc tests/servers/loopback_servers.cc
          tests/servers/loopback_records.cc ${XL_HTTP_STACK_TESTS}
  DEPS xl_http)
