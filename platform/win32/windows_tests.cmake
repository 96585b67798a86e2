# The test programs of the Windows build. Their sources are the portable tests of each component;
# the few POSIX calls they make for scratch directories and the environment come from a shim
# forced into every test program. Programs listed in XL_WINDOWS_SKIPPED_TESTS are left out and
# shown as disabled by CTest; XL_WINDOWS_EXCLUDED_CASES_<program> names the cases (a gtest
# negative filter) that check POSIX-only behaviour and are not run on Windows.
set(XL_WINDOWS_SKIPPED_TESTS "")
# The libsodium key file (mode bits, its path in error texts) has no counterpart under DPAPI;
# the settings window cases build their expected paths with "/"; the profile cases expect the
# POSIX adapter's strerror texts, and Wine's profile functions rewrite the whole file (CR LF
# everywhere) where Windows edits it in place.
set(XL_WINDOWS_EXCLUDED_CASES_settings_test
  "SecretTest.RoundTripCreatesAPrivateKeyFileOnFirstUse:SecretTest.UnusableKeyFileFailsProtection:SecretTest.ValuesThatDoNotDecryptLoadEmpty:SettingsWindowTest.*:ProfileFileTest.ReplacesInPlaceAndKeepsOtherLines:ProfileFileTest.WriteFailureGivesTheReasonAndChangesNothing:ProfileFileTest.WritesCreateFileAndSectionsWithCrLf")

# HTTP cases left out under Wine 8 (the servers and the cases that pass run as on Linux):
# - exact request bytes: WinHTTP and WinINet add lines of their own (Connection: Keep-Alive,
#   WinINet's Cache-Control: no-cache) and place Host and Content-Length themselves;
# - proxies: Wine's WinHTTP sends origin-form requests to a proxy and stalls on CONNECT, its
#   WinINet ignores a named proxy, and it has no SOCKS;
# - Wine's WinHTTP does not send a cookie set by a redirect response on to the next hop, and does
#   not reuse a request object's connection for its next call;
# - Wine's WinINet hands back raw headers of another length than the bytes received.
set(XL_WINDOWS_EXCLUDED_CASES_http_test
  "HttpTextRequest.SendsExactlyTheBuiltRequest:HttpSimpleRequest.SendsExactlyTheBuiltRequest:HttpObjectRequest.SendsExactlyTheBuiltRequest:HttpTextRequest.BodyBytesWinAndCredentialsGoOutAsBasic:HttpTextRequest.GoesThroughAnHttpProxyForBothSchemes:HttpObjectRequest.CredentialsForTheProxyOrTheServer:HttpSimpleRequest.ThroughSocksAndHttpProxies:HttpTextRequest.RedirectsForbiddenOrFollowedAcrossSchemes:HttpObjectRequest.ARequestObjectKeepsItsConnectionSettingsAndCookies:HttpSimpleRequest.ReturnedHeadersOf5000BytesOrMoreComeBackEmpty")

function(xl_windows_tests)
  get_property(tests DIRECTORY ${CMAKE_SOURCE_DIR} PROPERTY TESTS)
  foreach(name IN LISTS tests)
    if(TARGET ${name})
      target_compile_options(${name} PRIVATE
        -include ${CMAKE_SOURCE_DIR}/platform/win32/posix_test_shim.h)
    endif()
  endforeach()
  foreach(name IN LISTS tests)
    if(DEFINED XL_WINDOWS_EXCLUDED_CASES_${name})
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "GTEST_FILTER=-${XL_WINDOWS_EXCLUDED_CASES_${name}}")
    endif()
  endforeach()
  # The HTTP tests: the servers are started beside the program by a script (a program under Wine
  # cannot start them), which the test runs through ahead of Wine.
  if(TARGET http_test)
    get_target_property(http_sources http_test SOURCES)
    list(TRANSFORM http_sources REPLACE "^tests/servers/loopback_servers\\.cc$"
         "platform/win32/loopback_servers_win32.cc")
    list(APPEND http_sources platform/win32/http_win32_test.cc)
    set_property(TARGET http_test PROPERTY SOURCES ${http_sources})
    target_compile_options(http_test PRIVATE
      -iquote ${CMAKE_SOURCE_DIR}/platform/win32/test_include)
    target_link_libraries(http_test PRIVATE ws2_32 crypt32)
    set_target_properties(http_test PROPERTIES CROSSCOMPILING_EMULATOR
      "${CMAKE_SOURCE_DIR}/platform/win32/with_loopback_servers.sh;${CMAKE_SOURCE_DIR};${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  foreach(name IN LISTS XL_WINDOWS_SKIPPED_TESTS)
    if(TARGET ${name})
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
      set_tests_properties(${name} PROPERTIES DISABLED ON)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL xl_windows_tests)
