# Run after a GoogleTest executable is linked: lists its test suites and
# writes one ctest test per suite into OUT, so a suite's tests share one
# process (the start of a sanitized process costs more than most tests).
#   cmake -D EXE=... -D PREFIX=... -D OUT=... -D SOURCE_DIR=... -D BINARY_DIR=... -P ListSuites.cmake
execute_process(COMMAND "${EXE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${result}):\n${errors}")
endif()

string(REPLACE "\n" ";" lines "${listing}")
set(environment "RS_SOURCE_DIR=${SOURCE_DIR};RS_BINARY_DIR=${BINARY_DIR}")
set(script "")
foreach(line IN LISTS lines)
  # A suite's line is unindented and ends with a dot, then maybe a comment
  # naming the type or value parameter; its tests are the indented lines.
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    set(test "${PREFIX}_${suite}")
    string(APPEND script
      "add_test([==[${test}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${test}]==] PROPERTIES ENVIRONMENT [==[${environment}]==])\n")
  endif()
endforeach()
if(script STREQUAL "")
  message(FATAL_ERROR "${EXE} lists no test suites")
endif()
file(WRITE "${OUT}" "${script}")
