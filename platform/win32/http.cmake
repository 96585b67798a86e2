# The HTTP stack adapter under the request operations (web/http.cmake): WinHTTP for the text and
# object requests, WinINet for the simple request. The two headers cannot meet in one file.
set(XL_HTTP_STACK_SOURCES platform/win32/http_winhttp.cc platform/win32/http_wininet.cc
    platform/win32/http_extra_roots.cc platform/win32/http_certificate_probe.cc)
set(XL_HTTP_STACK_LIBS winhttp wininet crypt32 secur32 ws2_32)
