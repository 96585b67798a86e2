# The three request operations and the URL functions, over the HTTP stack adapter that the
# platform fragment chose (XL_HTTP_STACK_SOURCES, XL_HTTP_STACK_LIBS).
xl_add_library(xl_http
  SOURCES web/http_text_request.cc web/http_object_request.cc web/http_simple_request.cc
          web/http_common.cc web/url_parts.cc ${XL_HTTP_STACK_SOURCES}
  DEPS xl_headers xl_encodings xl_regex xl_base ${XL_HTTP_STACK_LIBS})
# The loopback servers: started by the test program, or under Wine by a script beside it.
if(WIN32)
  set(xl_loopback_servers tests/servers/loopback_servers_win32.cc)
else()
  set(xl_loopback_servers tests/servers/loopback_servers_posix.cc)
endif()
xl_add_test(http_test
  SOURCES web/http_text_request_test.cc web/http_object_request_test.cc
          web/http_simple_request_test.cc web/url_parts_test.cc ${xl_loopback_servers}
          tests/servers/loopback_records.cc
  DEPS xl_http)
