# Run when a test executable is linked (see kls_discover_tests): lists its
# GoogleTest cases and writes one CTest test per test suite, named
# "<executable>/<suite>", that runs the suite's cases in one process.
# Starting a test process (loading Qt and the suite's libraries) cost about as
# much CPU as most cases themselves; a suite's cases share a fixture class and
# run one after another in a process as GoogleTest means them to.
#
# Input: -D EXE=<executable> -D TARGET=<name> -D OUT=<file> -D WORKDIR=<dir>
#        -D PROPS=<ctest properties, "|"-separated, may be empty>
# The written file also sets <TARGET>_TESTS (the CTest names) and
# <TARGET>_CASES (every "Suite.Case"), which kls_test_properties reads.

execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE rc
  TIMEOUT 60)
if(NOT rc EQUAL 0)
  file(REMOVE "${OUT}")
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${rc}):\n${listing}\n${errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites)
set(cases)
set(suite "")
foreach(line IN LISTS lines)
  # A comment names a parameter ("  # GetParam() = …"); it is not part of a name.
  string(REGEX REPLACE " *#.*$" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(line MATCHES "^  ([^ ]+)$" AND suite)
    set(case "${CMAKE_MATCH_1}")
    # A disabled case runs only when asked for by name; so does its suite.
    if(NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "^DISABLED_")
      list(APPEND cases "${suite}.${case}")
      math(EXPR count_${suite} "${count_${suite}} + 1")
    endif()
  endif()
endforeach()

set(text "# Written by cmake/ListTestSuites.cmake when ${TARGET} was linked.\n")
set(names)
foreach(suite IN LISTS suites)
  if(count_${suite} EQUAL 0)
    continue()
  endif()
  set(name "${TARGET}/${suite}")
  list(APPEND names "${name}")
  # Each case keeps the time it had alone.
  math(EXPR timeout "600 * ${count_${suite}}")
  string(APPEND text
    "add_test([==[${name}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] TIMEOUT ${timeout}")
  if(PROPS)
    string(REPLACE "|" ";" props "${PROPS}")
    foreach(p IN LISTS props)
      string(APPEND text " [==[${p}]==]")
    endforeach()
  endif()
  string(APPEND text ")\n")
endforeach()
string(REPLACE ";" "]==] [==[" names_text "${names}")
string(REPLACE ";" "]==] [==[" cases_text "${cases}")
string(APPEND text "set(${TARGET}_TESTS [==[${names_text}]==])\n")
string(APPEND text "set(${TARGET}_CASES [==[${cases_text}]==])\n")
file(WRITE "${OUT}.new" "${text}")
file(RENAME "${OUT}.new" "${OUT}")
