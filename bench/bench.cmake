# Benchmarks (Google Benchmark) of our JSON, charset and ledger code against peer libraries in the
# same process. Off by default: the peers (rapidjson-dev, nlohmann-json3-dev) are installed for the
# benchmarks only (XL_WITH_BENCH=1 scripts/install-deps.sh), and the plug-in never links them.
# `make bench` configures a release build with XL_BUILD_BENCH=ON and runs xl_bench.
option(XL_BUILD_BENCH "Build the benchmarks against the peer JSON libraries" OFF)

if(XL_BUILD_BENCH AND NOT WIN32)
  find_package(benchmark QUIET)
  find_package(RapidJSON QUIET)
  find_package(nlohmann_json QUIET)
  if(NOT benchmark_FOUND OR NOT RapidJSON_FOUND OR NOT nlohmann_json_FOUND)
    message(WARNING "xl_bench skipped: Google Benchmark, RapidJSON or nlohmann_json not found "
                    "(XL_WITH_BENCH=1 scripts/install-deps.sh installs them)")
  else()
    add_executable(xl_bench
      bench/bench_main.cc
      bench/bench_inputs.cc
      bench/json_bench.cc
      bench/script_json_bench.cc
      bench/charset_bench.cc
      bench/ledger_bench.cc
      bench/cycle_bench.cc
      bench/standins.cc
      bench/rss_bench.cc)
    target_include_directories(xl_bench PRIVATE ${CMAKE_SOURCE_DIR} ${RapidJSON_INCLUDE_DIRS})
    target_compile_definitions(xl_bench PRIVATE
      XL_BENCH_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared" XL_BENCH_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
      XL_BENCH_QXHOST="$<TARGET_FILE:qxhost>" XL_BENCH_PLUGIN="$<TARGET_FILE:xlpush>")
    # The memory figure runs qxhost with the plug-in of this build.
    add_dependencies(xl_bench qxhost)
    target_link_libraries(xl_bench PRIVATE
      xl_json xl_script_json xl_push xl_host xl_host_fake xl_base xl_test_support ICU::uc ICU::data CURL::libcurl
      benchmark::benchmark nlohmann_json::nlohmann_json)
  endif()
endif()
