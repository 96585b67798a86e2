# Windows cross build only: GoogleTest from the sources Debian ships (libgtest-dev puts them in
# /usr/src/googletest), built for the target and offered to the project's find_package(GTest); the
# test programs run under Wine through the emulator script. Included when the project is declared
# (the toolchain file names it); does nothing on other targets.
if(NOT WIN32 OR XL_WINDOWS_GTEST_DONE)
  return()
endif()
set(XL_WINDOWS_GTEST_DONE ON)

set(XL_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources to cross-build")
if(XL_BUILD_TESTS OR NOT DEFINED XL_BUILD_TESTS)
  include(FetchContent)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  FetchContent_Declare(GTest SOURCE_DIR ${XL_GTEST_SOURCE_DIR} OVERRIDE_FIND_PACKAGE)
  FetchContent_MakeAvailable(GTest)
endif()

# Every test program (and anything else run at build time) goes through Wine, in a prefix of
# this build's own.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_SOURCE_DIR}/cmake/wine-run.sh
    ${CMAKE_BINARY_DIR}/wineprefix)
