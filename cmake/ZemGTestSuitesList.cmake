# Run after each build of a GoogleTest program (cmake -P): lists its tests and writes CTest
# entries, one per suite, into CTEST_FILE. See ZemGTestSuites.cmake.
# Inputs: TEST_EXECUTABLE, CTEST_FILE, TEST_FILTER (regex on "Suite.Test", may be empty), TEST_LIST
# (a file of "Suite.Test" lines, may be empty), WORKING_DIRECTORY, TIMEOUT.
cmake_policy(VERSION 3.25)
execute_process(COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKING_DIRECTORY}"
  RESULT_VARIABLE result OUTPUT_VARIABLE listing ERROR_VARIABLE errors TIMEOUT 120)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n${listing}\n${errors}")
endif()

# Lines without indentation name a suite ("Suite." or "Prefix/Suite/0.  # TypeParam = ..."),
# indented lines its tests ("  Name" or "  Name/3  # GetParam() = ...").
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(listed_tests)
if(NOT TEST_LIST STREQUAL "")
  file(STRINGS "${TEST_LIST}" listed_tests)
endif()
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^  ([^ ]+)$")
    set(test "${CMAKE_MATCH_1}")
    if(suite STREQUAL "" OR test MATCHES "^DISABLED_")
      continue()
    endif()
    if(NOT TEST_FILTER STREQUAL "" AND NOT "${suite}.${test}" MATCHES "${TEST_FILTER}")
      continue()
    endif()
    if(NOT TEST_LIST STREQUAL "" AND NOT "${suite}.${test}" IN_LIST listed_tests)
      continue()
    endif()
    string(MAKE_C_IDENTIFIER "${suite}" key)
    if(NOT DEFINED tests_${key})
      list(APPEND suites "${suite}")
    endif()
    list(APPEND tests_${key} "${suite}.${test}")
  elseif(line MATCHES "^([^ ]+)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    if(suite MATCHES "^DISABLED_")
      set(suite "")
    endif()
  endif()
endforeach()

set(content "# Generated after building ${TEST_EXECUTABLE}: one entry per test suite.\n")
foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" key)
  list(LENGTH tests_${key} count)
  if(TEST_FILTER STREQUAL "" AND TEST_LIST STREQUAL "")
    set(filter "${suite}.*")
  else()
    list(JOIN tests_${key} ":" filter)
  endif()
  # COST starts the larger suites first on a fresh tree, before CTest has timed anything.
  string(APPEND content
    "add_test([==[${suite}]==] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
    "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKING_DIRECTORY}]==]"
    " TIMEOUT ${TIMEOUT} COST ${count} LABELS gtest)\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${content}")
