# Script mode: lists the tests of one GoogleTest program and writes a CTest file that runs each
# suite in one process (a suite named in PER_CASE gets one process per case instead).
# Starting a test program costs more than most of its cases take, so one process per case
# would spend most of the test run starting programs.
#
#   cmake -D EXE=<program> -D NAME=<target> -D OUT=<file> -D WORKDIR=<dir>
#         -D PER_CASE=<suite|...> -D TEST_ENV=<var=value|...> -D TIMEOUT=<seconds>
#         -P GTestSuites.cmake

cmake_minimum_required(VERSION 3.25)

string(REPLACE "|" ";" PER_CASE "${PER_CASE}")
string(REPLACE "|" ";" TEST_ENV "${TEST_ENV}")

execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${status}):\n${errors}")
endif()

# Quote a value for the generated file.
function(quoted out value)
  string(REPLACE "\\" "\\\\" value "${value}")
  string(REPLACE "\"" "\\\"" value "${value}")
  set(${out} "\"${value}\"" PARENT_SCOPE)
endfunction()

set(env_args "")
foreach(var IN LISTS TEST_ENV)
  quoted(q "${var}")
  string(APPEND env_args " ${q}")
endforeach()
quoted(exe_q "${EXE}")
quoted(dir_q "${WORKDIR}")

set(body "")
set(suite "")
set(suite_cases 0)

macro(add_one test_name filter skip_regex)
  quoted(name_q "${test_name}")
  quoted(filter_q "--gtest_filter=${filter}")
  string(APPEND body "add_test(${name_q} ${exe_q} ${filter_q})\n")
  string(APPEND body "set_tests_properties(${name_q} PROPERTIES WORKING_DIRECTORY ${dir_q} TIMEOUT ${TIMEOUT}")
  if(NOT "${env_args}" STREQUAL "")
    string(APPEND body " ENVIRONMENT${env_args}")
  endif()
  if(${skip_regex})
    string(APPEND body " SKIP_REGULAR_EXPRESSION \"\\\\[  SKIPPED \\\\]\"")
  endif()
  string(APPEND body ")\n")
endmacro()

macro(flush_suite)
  if(NOT "${suite}" STREQUAL "" AND NOT suite IN_LIST PER_CASE AND suite_cases GREATER 0)
    # Only a suite whose every case skips shows as skipped.
    add_one("${NAME}.${suite}" "${suite}.*" FALSE)
  endif()
endmacro()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  # Drop "# GetParam() = ..." and "# TypeParam = ..." comments.
  string(REGEX REPLACE "[ ]*#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    flush_suite()
    set(suite "${CMAKE_MATCH_1}")
    set(suite_cases 0)
  elseif(line MATCHES "^  ([^ ]+)$" AND NOT "${suite}" STREQUAL "")
    set(case "${CMAKE_MATCH_1}")
    if(case MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_")
      continue()
    endif()
    math(EXPR suite_cases "${suite_cases} + 1")
    if(suite IN_LIST PER_CASE)
      add_one("${NAME}.${suite}.${case}" "${suite}.${case}" TRUE)
    endif()
  endif()
endforeach()
flush_suite()

file(WRITE "${OUT}.tmp" "${body}")
file(RENAME "${OUT}.tmp" "${OUT}")
