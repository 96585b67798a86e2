# Header block and cookie text functions of the request operations.
xl_add_library(xl_headers SOURCES web/header_text.cc DEPS xl_text)
xl_add_test(header_text_test SOURCES web/header_text_test.cc DEPS xl_headers)
