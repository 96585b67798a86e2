# Fuzz targets for every reader of outside input (fuzz/fuzz_targets.h).
#
# The targets are a library of plain functions. In every build the regression test feeds them the
# seed corpora and the saved reproducers. With XL_FUZZ (a separate configure with clang:
#   CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DXL_FUZZ=ON -DXL_BUILD_TESTS=OFF)
# the whole build is instrumented for libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer
# and each target gets its own fuzz_<name> binary; `make fuzz` builds and runs them.
option(XL_FUZZ "Build the libFuzzer targets (clang only)" OFF)

if(NOT WIN32)
  # name -> function, as in FuzzTargets().
  set(XL_FUZZ_TARGETS
    json_document=JsonDocumentTarget
    json_paths=JsonPathsTarget
    script_json=ScriptJsonTarget
    script_json_paths=ScriptJsonPathsTarget
    forum_chain=ForumChainTarget
    unescape=UnescapeTarget
    transcode=TranscodeTarget
    percent_decode=PercentDecodeTarget
    base64=Base64Target
    header_text=HeaderTextTarget
    url_parts=UrlPartsTarget
    host_events=HostEventsTarget
    host_reply=HostReplyTarget
    profile_file=ProfileFileTarget
    config_file=ConfigFileTarget
    charset_regex=CharsetRegexTarget
    gbk_conversion=GbkConversionTarget
    ledger=LedgerTarget)

  if(XL_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
      message(FATAL_ERROR "XL_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()
    # CMAKE_<LANG>_FLAGS take effect with their value at the end of the directory, so every
    # component library declared before this fragment is instrumented as well.
    set(xl_fuzz_flags
        "-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined")
    string(APPEND CMAKE_C_FLAGS " ${xl_fuzz_flags}")
    string(APPEND CMAKE_CXX_FLAGS " ${xl_fuzz_flags}")
    string(APPEND CMAKE_EXE_LINKER_FLAGS " -fsanitize=address,undefined")
    string(APPEND CMAKE_SHARED_LINKER_FLAGS " -fsanitize=address,undefined")
  endif()

  xl_add_library(xl_fuzz_targets
    SOURCES fuzz/fuzz_targets.cc fuzz/json_targets.cc fuzz/encoding_targets.cc
            fuzz/web_targets.cc fuzz/host_targets.cc fuzz/profile_target.cc fuzz/config_target.cc
            fuzz/regex_target.cc fuzz/local_file_targets.cc
    DEPS xl_json xl_script_json xl_push xl_encodings xl_text xl_headers xl_http xl_host
         xl_host_fake xl_profile xl_settings xl_regex)

  xl_add_test(fuzz_regressions_test SOURCES fuzz/regressions_test.cc DEPS xl_fuzz_targets)

  if(XL_FUZZ)
    set(xl_fuzz_binaries)
    foreach(entry IN LISTS XL_FUZZ_TARGETS)
      string(REPLACE "=" ";" pair ${entry})
      list(GET pair 0 name)
      list(GET pair 1 fn)
      add_executable(fuzz_${name} fuzz/libfuzzer_main.cc)
      target_include_directories(fuzz_${name} PRIVATE ${CMAKE_SOURCE_DIR})
      target_compile_definitions(fuzz_${name} PRIVATE XL_FUZZ_ENTRY=xlpush::fuzz::${fn})
      target_link_libraries(fuzz_${name} PRIVATE xl_fuzz_targets)
      target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
      list(APPEND xl_fuzz_binaries fuzz_${name})
    endforeach()
    add_custom_target(fuzz_all DEPENDS ${xl_fuzz_binaries})
  endif()
endif()
