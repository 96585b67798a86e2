find_package(ICU REQUIRED COMPONENTS uc data)
target_sources(xl_base PRIVATE
  ${CMAKE_SOURCE_DIR}/platform/posix/charset_icu.cc
  ${CMAKE_SOURCE_DIR}/platform/posix/files_posix.cc
  ${CMAKE_SOURCE_DIR}/platform/posix/dev_switches_env.cc)
target_link_libraries(xl_base PUBLIC ICU::uc ICU::data)
# The GBK tables code by code against ICU itself, which only this build has; the POSIX file
# adapter's extras.
if(TARGET base_test)
  target_sources(base_test PRIVATE ${CMAKE_SOURCE_DIR}/platform/posix/charset_icu_test.cc
                                   ${CMAKE_SOURCE_DIR}/platform/posix/files_posix_test.cc)
endif()
