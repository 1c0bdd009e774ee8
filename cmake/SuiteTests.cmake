# Run right after a test program is linked (cmake -P): lists its suites and writes one
# CTest test a suite, which runs all the suite's cases in one process.
#   TEST_PROGRAM    the program's name, which tells its suites apart from those of other programs
#   TEST_EXECUTABLE the program
#   TEST_EXECUTOR   the launcher it runs through (a list)
#   TEST_PROPERTIES properties every test gets (name value ...)
#   TEST_LIST       the variable the written file sets to the names of its tests
#   CTEST_FILE      the file to write
# A test is named "<program>.<suite>.*": the program first, as two programs may have suites
# of one name; no space, which CTest's file of the times it kept cannot hold in a name.

function(bracket out value)
  set(eq "=")
  while(value MATCHES "]${eq}]")
    string(APPEND eq "=")
  endwhile()
  set(${out} "[${eq}[${value}]${eq}]" PARENT_SCOPE)
endfunction()

execute_process(COMMAND ${TEST_EXECUTOR} "${TEST_EXECUTABLE}" --gtest_list_tests
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${TEST_EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}\n${errors}")
endif()

# A suite's line starts at the margin and ends with its dot (a typed suite's with a comment
# after it); its cases follow, indented.
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
foreach(line IN LISTS lines)
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( .*)?$")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
list(REMOVE_DUPLICATES suites)

set(command)
foreach(word IN LISTS TEST_EXECUTOR ITEMS "${TEST_EXECUTABLE}")
  bracket(quoted "${word}")
  string(APPEND command " ${quoted}")
endforeach()
set(properties)
foreach(word IN LISTS TEST_PROPERTIES)
  bracket(quoted "${word}")
  string(APPEND properties " ${quoted}")
endforeach()

set(script "")
set(names)
foreach(suite IN LISTS suites)
  bracket(name "${TEST_PROGRAM}.${suite}.*")
  bracket(filter "--gtest_filter=${suite}.*")
  string(APPEND script "add_test(${name}${command} ${filter})\n")
  if(properties)
    string(APPEND script "set_tests_properties(${name} PROPERTIES${properties})\n")
  endif()
  list(APPEND names "${TEST_PROGRAM}.${suite}.*")
endforeach()
if(NOT suites)
  message(FATAL_ERROR "${TEST_EXECUTABLE} lists no suite:\n${listing}")
endif()
bracket(list "${names}")
string(APPEND script "set(${TEST_LIST} ${list})\n")
file(WRITE "${CTEST_FILE}" "${script}")
