# The Thai word breaking functions from a plain C caller (strict C99)
# against the shared libvqxtext: a failed iterator comes back as null and a
# null iterator is refused without a crash. The program sets ICU's memory
# hooks itself (tests/common/ti_icu_faults.h), so it links ICU's common
# library too.
if(TARGET vqxtext)
  add_executable(itl_common_thai_break_c_check
                 ${CMAKE_CURRENT_SOURCE_DIR}/itl_common/thai_break_c_check.c)
  set_target_properties(itl_common_thai_break_c_check PROPERTIES C_STANDARD 99
                        C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_compile_options(itl_common_thai_break_c_check PRIVATE
                         -pedantic-errors -Wall -Wextra -Werror)
  target_include_directories(itl_common_thai_break_c_check PRIVATE
                             ${PROJECT_SOURCE_DIR}/headers/itl_common
                             ${CMAKE_CURRENT_SOURCE_DIR}/common)
  target_link_libraries(itl_common_thai_break_c_check PRIVATE vqxtext ICU::uc)
  add_test(NAME itl_common_thai_break_c_check
           COMMAND itl_common_thai_break_c_check)
endif()
