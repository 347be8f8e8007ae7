# Runs when CTest reads the test list (not when CMake configures): asks a test program for its
# GoogleTest suites and registers one CTest test per suite, which runs that suite's cases in one
# process ("--gtest_filter=Suite.*"). Starting a sanitizer-built test program costs far more than
# most of its cases (loading, the leak check at exit), so one process per case made start-up the
# larger part of a run. The cases of a suite share that process and its private home folder
# (tests/support/MVTestMain.cpp), as GoogleTest intends; every suite starts from a fresh one.
#
# morvane_add_test_suites(PROGRAM path WORKING_DIRECTORY dir CTEST_FILE file PROPERTIES ...)
function(morvane_add_test_suites)
  cmake_parse_arguments(arg "" "PROGRAM;WORKING_DIRECTORY;CTEST_FILE" "PROPERTIES" ${ARGN})
  execute_process(COMMAND "${arg_PROGRAM}" --gtest_list_tests
    WORKING_DIRECTORY "${arg_WORKING_DIRECTORY}"
    OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "Cannot list the tests of ${arg_PROGRAM} (exit ${result}):\n${errors}")
  endif()
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites)
  set(suite "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^([^ #][^ ]*)\\.")
      set(suite "${CMAKE_MATCH_1}")
      if(NOT suite MATCHES "^DISABLED_")
        list(APPEND suites "${suite}")
        set(cases_${suite} 0)
      endif()
    elseif(line MATCHES "^  [^ ]" AND DEFINED cases_${suite})
      math(EXPR cases_${suite} "${cases_${suite}} + 1")
    endif()
  endforeach()
  set(content "")
  foreach(suite IN LISTS suites)
    # Room for every case at its old limit of a few minutes, without letting a hang run long.
    math(EXPR timeout "300 + 60 * ${cases_${suite}}")
    if(timeout GREATER 1800)
      set(timeout 1800)
    endif()
    string(APPEND content
      "add_test([==[${suite}]==] [==[${arg_PROGRAM}]==] [==[--gtest_filter=${suite}.*]==])\n"
      "set_tests_properties([==[${suite}]==] PROPERTIES WORKING_DIRECTORY [==[${arg_WORKING_DIRECTORY}]==] "
      "TIMEOUT ${timeout}")
    set(properties ${arg_PROPERTIES})
    while(properties)
      list(POP_FRONT properties name value)
      string(APPEND content " ${name} [==[${value}]==]")
    endwhile()
    string(APPEND content ")\n")
  endforeach()
  file(WRITE "${arg_CTEST_FILE}" "${content}")
endfunction()
