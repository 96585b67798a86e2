# JsonDocument: the value tree, its parser and serialiser, paths, merge and sort.
xl_add_library(xl_json
  SOURCES
    formats/json_node.cc
    formats/json_number.cc
    formats/json_parser.cc
    formats/json_fast_parser.cc
    formats/json_writer.cc
    formats/json_path.cc
    formats/json_merge.cc
    formats/json_document.cc
  DEPS xl_base)
xl_add_test(json_document_test
  SOURCES
    formats/json_parser_test.cc
    formats/json_document_test.cc
  DEPS xl_json)

list(APPEND XL_XLTOOL_COMMANDS json)
list(APPEND XL_XLTOOL_SOURCES tools/xltool_json.cc)
list(APPEND XL_XLTOOL_LIBS xl_json)
