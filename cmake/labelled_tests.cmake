# CTest entries with labels, so that one area's tests can be run alone:
#   ctest --preset linux -L wipe
# Every test source names its labels on a line of its own near the top:
#   // ctest labels: accel wipe           (C++)
#   # ctest labels: raid accel wipe wine  (shell)
# A file without that line stops the configuration, so that no test goes unlabelled.

# The labels a test source declares.
function(volkit_test_labels file out)
  file(STRINGS ${file} lines REGEX "^(//|#) ctest labels:" LIMIT_COUNT 1)
  if(NOT lines)
    file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${file})
    message(FATAL_ERROR "${shown} names no ctest labels: add a line \"// ctest labels: AREA ...\" "
                        "(see cmake/labelled_tests.cmake)")
  endif()
  string(REGEX REPLACE "^(//|#) ctest labels:[ ]*" "" labels "${lines}")
  string(REGEX REPLACE "[ ]+" ";" labels "${labels}")
  set(${out} ${labels} PARENT_SCOPE)
endfunction()

# One CTest entry per test source of a GoogleTest program: <prefix>.<file name>, running that
# file's suites (--gtest_filter) with the file's labels and the program's own label. A last entry,
# <prefix>.every_test_filed, fails when the program holds a test that no file's entry runs.
#   volkit_add_gtest_files(<target> <prefix> <label> FILES <sources>... [PROPERTIES <props>...])
function(volkit_add_gtest_files target prefix program_label)
  cmake_parse_arguments(ARG "" "" "FILES;PROPERTIES" ${ARGN})
  set(all_patterns "")
  set(owner_of_suite "")
  foreach(source IN LISTS ARG_FILES)
    get_filename_component(stem ${source} NAME_WE)
    volkit_test_labels(${source} labels)
    # The definitions at the start of a line; clang-format may break one after its "(".
    file(READ ${source} content)
    string(REGEX MATCHALL
           "\n[ ]*(TEST|TEST_F|TEST_P|INSTANTIATE_TEST_SUITE_P)\\([ \t\r\n]*[A-Za-z0-9_]+,[ \t\r\n]*[A-Za-z0-9_]*"
           definitions "\n${content}")
    set(patterns "")
    foreach(definition IN LISTS definitions)
      string(REGEX MATCH "([A-Z_]+)\\([ \t\r\n]*([A-Za-z0-9_]+),[ \t\r\n]*([A-Za-z0-9_]*)"
             unused "${definition}")
      set(kind ${CMAKE_MATCH_1})
      if(kind STREQUAL "INSTANTIATE_TEST_SUITE_P")
        set(suite ${CMAKE_MATCH_3})
        set(pattern "*/${suite}.*")
      elseif(kind STREQUAL "TEST_P")
        continue()  # run through its instantiation
      else()
        set(suite ${CMAKE_MATCH_2})
        set(pattern "${suite}.*")
      endif()
      # A suite spread over two files would run in both entries.
      string(REGEX MATCH ";${suite}=([^;]*)" owner ";${owner_of_suite}")
      if(owner AND NOT CMAKE_MATCH_1 STREQUAL stem)
        message(FATAL_ERROR "the test suite ${suite} is defined in ${CMAKE_MATCH_1} and in ${stem}: "
                            "give one of them another name")
      endif()
      list(APPEND owner_of_suite "${suite}=${stem}")
      list(APPEND patterns ${pattern})
    endforeach()
    list(REMOVE_DUPLICATES patterns)
    if(NOT patterns)
      continue()
    endif()
    list(APPEND all_patterns ${patterns})
    string(REPLACE ";" ":" filter "${patterns}")
    add_test(NAME ${prefix}.${stem} COMMAND ${target} --gtest_brief=1 --gtest_filter=${filter})
    set_tests_properties(${prefix}.${stem} PROPERTIES LABELS "${program_label};${labels}"
                         ${ARG_PROPERTIES})
  endforeach()
  string(REPLACE ";" ":" every "${all_patterns}")
  add_test(NAME ${prefix}.every_test_filed
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:${target}> -DEXCLUDE=${every}
                   "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
                   -P ${CMAKE_SOURCE_DIR}/cmake/every_test_filed.cmake)
  set_tests_properties(${prefix}.every_test_filed PROPERTIES LABELS "${program_label};guard"
                       ${ARG_PROPERTIES})
endfunction()
