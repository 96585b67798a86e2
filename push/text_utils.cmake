# Text operations on GBK text (split, cut, replace, find, keep Chinese characters).
xl_add_library(xl_text SOURCES push/text_utils.cc DEPS xl_base)
xl_add_test(text_utils_test SOURCES push/text_utils_test.cc DEPS xl_text)
