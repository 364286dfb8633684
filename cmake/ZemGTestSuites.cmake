# Registers a GoogleTest program with CTest as one entry per test suite instead of one per test.
# A process per test made the sanitizer runs spend most of their time starting the program; a
# process per suite keeps `ctest -j` spreading the work over every core, `ctest -R Suite` selecting
# by suite, and a failure's log naming the failed test (GoogleTest prints it in the entry's output).
#
# zem_add_gtest_suites(TARGET target [TEST_FILTER regex] [TEST_LIST file] [WORKING_DIRECTORY dir]
#                      [TIMEOUT seconds])
# The suites are listed by running the program after each build. TEST_FILTER keeps only the tests
# whose full name ("Suite.Test") matches, TEST_LIST only those the file names (one full name a
# line); suites left empty get no entry.
set(ZEM_GTEST_SUITES_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/ZemGTestSuitesList.cmake")

function(zem_add_gtest_suites)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "TARGET;TEST_FILTER;TEST_LIST;WORKING_DIRECTORY;TIMEOUT" "")
  if(NOT ARG_TARGET)
    message(FATAL_ERROR "zem_add_gtest_suites: TARGET is required")
  endif()
  if(NOT ARG_WORKING_DIRECTORY)
    set(ARG_WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 1500)
  endif()
  set(suites_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_suites.cmake")
  set(include_file "${CMAKE_CURRENT_BINARY_DIR}/${ARG_TARGET}_suites_include.cmake")
  add_custom_command(TARGET ${ARG_TARGET} POST_BUILD
    COMMAND "${CMAKE_COMMAND}"
      "-DTEST_EXECUTABLE=$<TARGET_FILE:${ARG_TARGET}>"
      "-DCTEST_FILE=${suites_file}"
      "-DTEST_FILTER=${ARG_TEST_FILTER}"
      "-DTEST_LIST=${ARG_TEST_LIST}"
      "-DWORKING_DIRECTORY=${ARG_WORKING_DIRECTORY}"
      "-DTIMEOUT=${ARG_TIMEOUT}"
      -P "${ZEM_GTEST_SUITES_SCRIPT}"
    BYPRODUCTS "${suites_file}"
    VERBATIM)
  # A program that was never built shows as one failing entry instead of no tests at all.
  file(WRITE "${include_file}"
    "if(EXISTS \"${suites_file}\")\n"
    "  include(\"${suites_file}\")\n"
    "else()\n"
    "  add_test(${ARG_TARGET}_NOT_BUILT ${ARG_TARGET}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${include_file}")
endfunction()
