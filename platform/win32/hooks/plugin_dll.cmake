# Included after the plug-in target exists (Windows build only).
# The exports are marked dllexport and listed in host/xlpush.def; dllexport alone would export the
# stdcall-decorated names (Qx_Info@0) beside the undecorated ones, --kill-at leaves only the
# latter.
target_link_options(xlpush PRIVATE -Wl,--kill-at)
set_target_properties(xlpush PROPERTIES LINK_DEPENDS ${CMAKE_SOURCE_DIR}/host/xlpush.def)

# The DLL exports exactly the names of host/xlpush.def and imports system DLLs only.
if(XL_BUILD_TESTS)
  find_program(XL_MINGW_OBJDUMP NAMES ${XL_MINGW_TRIPLE}-objdump i686-w64-mingw32-objdump
               REQUIRED)
  add_test(NAME plugin_dll_exports
    COMMAND sh ${CMAKE_SOURCE_DIR}/platform/win32/check_dll.sh ${XL_MINGW_OBJDUMP}
            $<TARGET_FILE:xlpush> ${CMAKE_SOURCE_DIR}/host/xlpush.def)
endif()
