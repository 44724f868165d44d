# Fails when a GoogleTest program holds a test that none of its per-file CTest entries runs:
# lists the program's tests without the patterns of those entries, which must leave none.
#   cmake -DPROGRAM=<exe> -DEXCLUDE=<pattern:pattern...> [-DEMULATOR=<command>] -P every_test_filed.cmake
# EMULATOR is a CMake list (the cross build's Wine runner), empty on Linux.
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --gtest_list_tests "--gtest_filter=-${EXCLUDE}"
                OUTPUT_VARIABLE listed RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status})")
endif()
# gtest_main's greeting is no test.
string(REGEX REPLACE "Running main\\(\\) from [^\n]*\n?" "" listed "${listed}")
string(STRIP "${listed}" listed)
if(listed)
  message(FATAL_ERROR "tests that no per-file CTest entry runs (is a suite defined on a line the "
                      "labelled tests do not read?):\n${listed}")
endif()
message(STATUS "every test of ${PROGRAM} runs in its file's entry")
