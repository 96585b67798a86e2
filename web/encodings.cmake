# Base64, percent decoding, GBK/UTF-16/UTF-8 conversions, charset recoding, script unescaping.
xl_add_library(xl_encodings SOURCES web/encodings.cc DEPS xl_text xl_base)
xl_add_test(encodings_test SOURCES web/encodings_test.cc DEPS xl_encodings)
list(APPEND XL_XLTOOL_COMMANDS forum_decode unescape transcode)
list(APPEND XL_XLTOOL_SOURCES tools/xltool_forum_decode.cc tools/xltool_unescape.cc
  tools/xltool_transcode.cc)
list(APPEND XL_XLTOOL_LIBS xl_encodings)
