# The HTTP stack adapter under the request operations (web/http.cmake): libcurl with OpenSSL.
find_package(CURL REQUIRED)
set(XL_HTTP_STACK_SOURCES platform/http_stack.cc platform/posix/http_curl.cc
    platform/posix/curl_cookies.cc)
set(XL_HTTP_STACK_LIBS CURL::libcurl)
# The adapter's own cases (kept connections, request targets), run in the HTTP test program.
set(XL_HTTP_STACK_TESTS platform/posix/http_curl_test.cc platform/posix/curl_cookies_test.cc)
