# Cross build of the 32-bit Windows DLL with mingw-w64 (Debian's i686-w64-mingw32 compilers).
# The -posix thread model is needed: the win32 one has no std::mutex or std::thread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(XL_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${XL_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${XL_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${XL_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${XL_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 API level; Unicode-neutral names are never used (every call names its A or W form).
# GCC 12 reports false -Wrestrict overlaps inside std::string at -O2 and above (its bug 105651).
# A compile option rather than CMAKE_CXX_FLAGS_INIT, which a build directory configured before
# keeps in its cache.
add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-Wno-restrict>)

add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601 WIN32_LEAN_AND_MEAN NOMINMAX)

# The runtime is linked in, so the DLL and the test programs need nothing beside them but system
# DLLs (otherwise they import libgcc_s_dw2-1.dll, libstdc++-6.dll and libwinpthread-1.dll).
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# GoogleTest is built from Debian's sources for the target, and the tests run under Wine. Both are
# set up when the project is declared, before its own find_package(GTest).
set(CMAKE_PROJECT_xlpush_INCLUDE ${CMAKE_CURRENT_LIST_DIR}/windows_gtest.cmake)

# Release builds are built for size: the DLL links the C++ runtime in, and -O3 made it twice the
# size of -Os for no gain a push cycle every few minutes could notice. The code a cycle spends its
# time in is built with -O2 again (XL_SPEED_TARGETS in the top CMakeLists.txt). A compile option,
# like -Wno-restrict above, so that it follows the -O3 of CMAKE_CXX_FLAGS_RELEASE and wins.
# At -Os GCC 12 reports std::optional<int64_t> locals as maybe uninitialised after inlining (a
# false positive, its bug 80635); the Linux builds keep the warning at every level they use.
add_compile_options($<$<CONFIG:Release>:-Os>
                    $<$<AND:$<CONFIG:Release>,$<COMPILE_LANGUAGE:CXX>>:-Wno-maybe-uninitialized>)

# Release builds ship stripped.
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
