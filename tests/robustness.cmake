# Robustness tests across components: both JSON readers against a peer's test suite and deep
# nesting; the AppSecret after a save (nothing written or printed holds it, the key file is 0600).
xl_add_test(json_suite_test SOURCES tests/json_suite_test.cc DEPS xl_json xl_script_json xl_base)
if(NOT WIN32)
  xl_add_test(secrets_test SOURCES tests/secrets_test.cc DEPS xl_settings xl_push xl_encodings)
endif()
