# ScriptJson: the script-path JSON object over its own value tree.
xl_add_library(xl_script_json SOURCES
  formats/js_number.cc
  formats/script_json_value.cc
  formats/script_json_read.cc
  formats/script_json_write.cc
  formats/script_json.cc
  DEPS xl_base)
xl_add_test(script_json_test SOURCES
  formats/js_number_test.cc
  formats/script_json_test.cc
  DEPS xl_script_json)
list(APPEND XL_XLTOOL_COMMANDS scriptjson)
list(APPEND XL_XLTOOL_SOURCES tools/xltool_scriptjson.cc)
list(APPEND XL_XLTOOL_LIBS xl_script_json)
