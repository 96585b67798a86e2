# Robustness tests across components: both JSON readers against a peer's test suite and deep
# nesting.
xl_add_test(json_suite_test SOURCES tests/json_suite_test.cc DEPS xl_json xl_script_json xl_base)
