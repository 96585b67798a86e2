# The test programs of the Windows build: the portable tests of each component, on the portable
# test support (tests/support). Programs listed in XL_WINDOWS_SKIPPED_TESTS are left out and
# shown as disabled by CTest; XL_WINDOWS_EXCLUDED_CASES_<program> names the cases (a gtest
# negative filter) that check behaviour Wine does not have, each with its reason.
set(XL_WINDOWS_SKIPPED_TESTS "")
# Wine's profile functions rewrite the whole file (CR LF everywhere) where Windows edits it in
# place.
set(XL_WINDOWS_EXCLUDED_CASES_profile_test "ProfileFileTest.ReplacesInPlaceAndKeepsOtherLines")
# libstdc++'s std::wregex, under the Win32 regex adapter, fails a back reference to a group that
# took no part in the match, where ECMAScript matches the empty text.
set(XL_WINDOWS_EXCLUDED_CASES_regex_engine_test
  "RegexEngine.AGroupThatTookNoPartMatchesEmptyInABackReference")
# No permission bits make a file unreadable to its owner on Windows.
set(XL_WINDOWS_EXCLUDED_CASES_push_test "LedgerTest.UnreadableLedgerIsNotReplacedByTheNewIdsAlone")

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
    if(DEFINED XL_WINDOWS_EXCLUDED_CASES_${name})
      set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT
        "GTEST_FILTER=-${XL_WINDOWS_EXCLUDED_CASES_${name}}")
    endif()
  endforeach()
  # The HTTP tests: the servers are started beside the program by a script (a program under Wine
  # cannot start them), which the test runs through ahead of Wine.
  if(TARGET http_test)
    target_sources(http_test PRIVATE platform/win32/http_win32_test.cc)
    target_link_libraries(http_test PRIVATE crypt32)
    set_target_properties(http_test PROPERTIES CROSSCOMPILING_EMULATOR
      "${CMAKE_SOURCE_DIR}/tests/servers/with_loopback_servers.sh;${CMAKE_SOURCE_DIR};${CMAKE_CROSSCOMPILING_EMULATOR}")
  endif()
  foreach(name IN LISTS XL_WINDOWS_SKIPPED_TESTS)
    if(TARGET ${name})
      set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
      set_tests_properties(${name} PROPERTIES DISABLED ON)
    endif()
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL xl_windows_tests)
