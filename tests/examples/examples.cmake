# The example programs as a user runs them (included by tests/CMakeLists.txt):
#   examples   simpleindex and simplesearch on a fixture folder, the short
#              program of the root README and a transaction that a document
#              nested too deep breaks (examples_test.sh, deep_transaction.c;
#              look_faults.c fails looks, opens and reads at chosen paths;
#              large_text.awk writes a large file of random lines), and
#              first runs of simpleindex cut short (cut_short.c, a library
#              the script builds and preloads).
set(ti_examples_flags)
if(TI_SANITIZE)
  set(ti_examples_flags -fsanitize=address,undefined)
endif()
add_test(NAME examples
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/examples/examples_test.sh
                 $<TARGET_FILE_DIR:simpleindex> ${PROJECT_SOURCE_DIR} ${CMAKE_C_COMPILER}
                 $<TARGET_FILE_DIR:vqxtext> ${ti_examples_flags})
# The limit only ends a script that hangs: under the sanitizers, on two
# cores kept busy by other work, the whole script took 16 minutes.
set_tests_properties(examples PROPERTIES TIMEOUT 2400)

# Indexes earlier simpleindexes made (tests/examples/data/earlier_reading,
# typed_first_reading and typed_reading), searched and indexed again by
# these programs (earlier_reading_test.sh).
add_test(NAME examples_earlier_reading
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/examples/earlier_reading_test.sh
                 $<TARGET_FILE_DIR:simpleindex> ${PROJECT_SOURCE_DIR})
add_test(NAME examples_typed_first_reading
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/examples/earlier_reading_test.sh
                 $<TARGET_FILE_DIR:simpleindex> ${PROJECT_SOURCE_DIR} typed_first_reading)
add_test(NAME examples_typed_reading
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/examples/earlier_reading_test.sh
                 $<TARGET_FILE_DIR:simpleindex> ${PROJECT_SOURCE_DIR} typed_reading)

# What simpleindex and simplesearch say of an index of each reading
# (example_reading.h), and that it holds (reading_notes_test.sh).
add_test(NAME examples_reading_notes
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/examples/reading_notes_test.sh
                 $<TARGET_FILE_DIR:simpleindex>)

# What the programs call a team's index whose files a member cannot read
# (a permission, an I/O error) or that holds what is not the index's: no
# damage, the file and the errno named, nothing to remove; a true loss
# still damage (damage_judgement_test.sh).
add_test(NAME examples_damage_judgement
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/examples/damage_judgement_test.sh
                 $<TARGET_FILE_DIR:simpleindex> ${PROJECT_SOURCE_DIR} ${CMAKE_C_COMPILER})

# What a member may put at simpleindex's own names in a team's index
# folder (a link, a FIFO, another user's file; links swapped in during
# root's runs by swap_names.c), and the steps the programs print
# (own_files_test.sh; needs root). Both scripts copy the programs where
# other users reach them with copy_programs.sh.
add_test(NAME examples_own_files
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/examples/own_files_test.sh
                 $<TARGET_FILE_DIR:simpleindex> ${PROJECT_SOURCE_DIR} ${CMAKE_C_COMPILER})
set_tests_properties(examples_own_files PROPERTIES TIMEOUT 600)
