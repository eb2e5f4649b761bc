# Checks of the exported interface (included by tests/CMakeLists.txt):
#   - itl_api_c_check: a C99 program (-pedantic-errors -Wall -Werror) on
#     itl_api.h, linked against the shared libvqxtext; built with gcc and,
#     when present, with clang;
#   - itl_api_exports: nm of libvqxtext holds every exported function
#     unmangled (those of the public C headers of headers/itl_common and
#     headers/itl_tl too) and none of the API's helpers;
#   - header_clang_c_<dir>_<name>: every public C header (the *.h files of
#     headers/itl_api, headers/itl_common and headers/itl_tl) compiles
#     alone with clang as C99 and as C++17;
#   - simpleindex.c compiled into itl_api_api_power_cut_test (below);
#   - the built simpleindex and simplesearch run by
#     itl_api_api_highlight_class_test (below).
if(TARGET vqxtext AND TARGET itl_api_obj)
  set(ti_api_headers_dirs ${PROJECT_SOURCE_DIR}/headers/itl_api
                          ${PROJECT_SOURCE_DIR}/headers/itl_common)
  file(GLOB ti_api_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/headers/itl_api/*.h)
  file(GLOB ti_lower_c_headers CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/headers/itl_common/*.h
       ${PROJECT_SOURCE_DIR}/headers/itl_tl/*.h)

  add_executable(itl_api_c_check ${CMAKE_CURRENT_SOURCE_DIR}/itl_api/c_check.c)
  set_target_properties(itl_api_c_check PROPERTIES C_STANDARD 99
                        C_STANDARD_REQUIRED ON C_EXTENSIONS OFF)
  target_compile_options(itl_api_c_check PRIVATE -pedantic-errors -Wall -Werror)
  target_include_directories(itl_api_c_check PRIVATE ${ti_api_headers_dirs})
  target_link_libraries(itl_api_c_check PRIVATE vqxtext)
  add_test(NAME itl_api_c_check COMMAND itl_api_c_check)

  # The thesaurus lookup functions (itl_thesaurus.h) leave libvqxthes
  # (tests/itl_cnet/extra.cmake checks them there).
  set(ti_api_text_headers ${ti_api_headers} ${ti_lower_c_headers})
  list(FILTER ti_api_text_headers EXCLUDE REGEX "itl_thesaurus\\.h$")
  add_test(NAME itl_api_exports
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/itl_api/exports.sh
                   $<TARGET_FILE:vqxtext> ${ti_api_text_headers})

  find_program(TI_CLANG NAMES clang clang-19 clang-18 clang-17 clang-16
                              clang-15 clang-14)
  # The same C program compiled and linked by clang; not in a sanitizer
  # build, whose library needs the sanitizer runtime of its own compiler.
  if(TI_CLANG AND NOT TI_SANITIZE)
    set(ti_api_c_flags -std=c99 -pedantic-errors -Wall -Werror)
    add_custom_command(
      OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/itl_api_c_check_clang.bin
      COMMAND ${TI_CLANG} ${ti_api_c_flags} -I${PROJECT_SOURCE_DIR}/headers/itl_api
              -I${PROJECT_SOURCE_DIR}/headers/itl_common
              ${CMAKE_CURRENT_SOURCE_DIR}/itl_api/c_check.c
              -o ${CMAKE_CURRENT_BINARY_DIR}/itl_api_c_check_clang.bin
              $<TARGET_FILE:vqxtext> -Wl,-rpath,$<TARGET_FILE_DIR:vqxtext>
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/itl_api/c_check.c ${ti_api_headers} vqxtext
      VERBATIM)
    add_custom_target(itl_api_c_check_clang ALL
      DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/itl_api_c_check_clang.bin)
    add_test(NAME itl_api_c_check_clang
             COMMAND ${CMAKE_CURRENT_BINARY_DIR}/itl_api_c_check_clang.bin)
  endif()
  if(TI_CLANG)
    foreach(header ${ti_api_headers} ${ti_lower_c_headers})
      get_filename_component(name ${header} NAME_WE)
      get_filename_component(dir ${header} DIRECTORY)
      get_filename_component(dir ${dir} NAME)
      add_test(NAME header_clang_c_${dir}_${name}
               COMMAND ${TI_CLANG} -x c -std=c99 -fsyntax-only -pedantic-errors
                       -Wall -Werror -I${PROJECT_SOURCE_DIR}/headers/itl_api
                       -I${PROJECT_SOURCE_DIR}/headers/itl_common ${header})
      add_test(NAME header_clang_cxx_${dir}_${name}
               COMMAND ${TI_CLANG} -x c++ -std=c++17 -fsyntax-only -pedantic-errors
                       -Wall -Werror -I${PROJECT_SOURCE_DIR}/headers/itl_api
                       -I${PROJECT_SOURCE_DIR}/headers/itl_common ${header})
    endforeach()
  endif()
endif()

# The power-cut tests record simpleindex's own calls too: its source is
# compiled into their program, its main renamed (tests/itl_api/power_cut.hpp).
if(TARGET itl_api_api_power_cut_test)
  target_sources(itl_api_api_power_cut_test PRIVATE ${PROJECT_SOURCE_DIR}/examples/simpleindex.c)
  set_source_files_properties(${PROJECT_SOURCE_DIR}/examples/simpleindex.c PROPERTIES
    COMPILE_DEFINITIONS main=tiSimpleindexMain SKIP_PRECOMPILE_HEADERS ON)
endif()

# The grid of a caller's entries at every name of the index and its engine
# is a second source of the index-handle tests' program (a program of its
# own would cost two more links in CI).
if(TARGET itl_api_api_index_test)
  target_sources(itl_api_api_index_test PRIVATE
                 ${CMAKE_CURRENT_SOURCE_DIR}/itl_api/api_index_caller_entries.cpp)
endif()

# The highlighting class test runs simpleindex and simplesearch as built.
if(TARGET itl_api_api_highlight_class_test AND TARGET simplesearch AND TARGET simpleindex)
  add_dependencies(itl_api_api_highlight_class_test simpleindex simplesearch)
  target_compile_definitions(itl_api_api_highlight_class_test PRIVATE
    TI_EXAMPLES_BIN="$<TARGET_FILE_DIR:simplesearch>")
endif()

# The indexes earlier releases made (tests/itl_api/data/earlier_reading,
# earlier_reading_titled, typed_first_reading, typed_reading) are replayed through the probe that recorded their answers: its sources
# (tools/earlier_reading_fixture.c, main renamed, and the expansion's
# tools/earlier_reading_expansion.cpp) are compiled into the test program.
set(ti_earlier_reading_sources ${PROJECT_SOURCE_DIR}/tools/earlier_reading_fixture.c
    ${PROJECT_SOURCE_DIR}/tools/earlier_reading_expansion.cpp)
set_source_files_properties(${ti_earlier_reading_sources} PROPERTIES
  SKIP_PRECOMPILE_HEADERS ON)
set_source_files_properties(${PROJECT_SOURCE_DIR}/tools/earlier_reading_fixture.c
  PROPERTIES COMPILE_DEFINITIONS main=erfFixtureMain)
function(ti_earlier_reading_probe target)
  if(TARGET ${target})
    target_sources(${target} PRIVATE ${ti_earlier_reading_sources})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/tools
      ${PROJECT_SOURCE_DIR}/headers/itl_cnet ${PROJECT_SOURCE_DIR}/source/itl_base)
  endif()
endfunction()
ti_earlier_reading_probe(itl_api_api_symbols_test)
ti_earlier_reading_probe(itl_api_api_earlier_reading_test)
ti_earlier_reading_probe(itl_api_api_reading_record_test)
ti_earlier_reading_probe(itl_api_api_line_ends_test)
ti_earlier_reading_probe(itl_api_api_signs_digits_test)
