# Run by ctest before the tests (through the include file qscope_add_test writes): lists a
# test program's cases and registers one ctest test per GoogleTest suite, run with
# --gtest_filter=<suite>.*, plus one per case named to run in a process of its own.
#
# A process start of a sanitized program costs more than most cases, so cases of one suite
# share one; gtest's summary still names each failing case.

cmake_policy(VERSION 3.25)

# Quotes a value for a generated add_test / set_tests_properties line.
function(_qscope_bracket out value)
  set(${out} "[==[${value}]==]" PARENT_SCOPE)
endfunction()

function(qscope_discover_suites)
  cmake_parse_arguments(ARG "" "EXECUTABLE;WORKING_DIR;OUTPUT;TIMEOUT;DISCOVERY_TIMEOUT"
    "LABELS;OWN_PROCESS" ${ARGN})

  execute_process(
    COMMAND "${ARG_EXECUTABLE}" --gtest_list_tests
    WORKING_DIRECTORY "${ARG_WORKING_DIR}"
    TIMEOUT ${ARG_DISCOVERY_TIMEOUT}
    OUTPUT_VARIABLE listing
    ERROR_VARIABLE errors
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    string(REPLACE "\n" "\n    " listing "${listing}${errors}")
    message(FATAL_ERROR "Listing the tests of ${ARG_EXECUTABLE} failed (${result}):\n    ${listing}")
  endif()

  # The listing: "Suite.  # TypeParam = ..." lines, each followed by "  Case  # GetParam() = ..." lines.
  string(REPLACE ";" "\\;" listing "${listing}")
  string(REPLACE "\n" ";" lines "${listing}")
  set(suites "")
  set(suite "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " *#.*$" "" line "${line}")
    if(line STREQUAL "")
      continue()
    endif()
    if(line MATCHES "^  +(.+)$")
      if(suite STREQUAL "")
        continue()
      endif()
      set(case "${CMAKE_MATCH_1}")
      if(case MATCHES "^DISABLED_" OR suite MATCHES "^DISABLED_")
        list(APPEND "disabled_${suite}" "${case}")
      else()
        list(APPEND "cases_${suite}" "${case}")
      endif()
    elseif(line MATCHES "^([^ ].*)\\.$")
      set(suite "${CMAKE_MATCH_1}")
      list(APPEND suites "${suite}")
    endif()
  endforeach()

  _qscope_bracket(exe "${ARG_EXECUTABLE}")
  _qscope_bracket(dir "${ARG_WORKING_DIR}")
  set(common RESOURCE_GROUPS display:1)
  if(ARG_LABELS)
    list(JOIN ARG_LABELS "\\;" labels)
    list(APPEND common LABELS "[==[${labels}]==]")
  endif()
  list(JOIN common " " common)

  # ctest counts a match as a skip even when the program failed, so the suite is skipped only
  # when gtest's summary ends with every case skipped: nothing passed, nothing failed after.
  set(all_skipped [=[\\[  PASSED  \\] 0 tests\\.\n\\[  SKIPPED \\] [0-9]+ tests?, listed below:\n(\\[  SKIPPED \\] [^\n]*\n)+(\n*  YOU HAVE [0-9]+ DISABLED TESTS?\n)?\n*$]=])
  set(script "")
  foreach(suite IN LISTS suites)
    set(shared "")
    foreach(case IN LISTS "cases_${suite}")
      if("${suite}.${case}" IN_LIST ARG_OWN_PROCESS)
        _qscope_bracket(name "${suite}.${case}")
        string(APPEND script
          "add_test(${name} ${exe} [==[--gtest_filter=${suite}.${case}]==])\n"
          "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir} TIMEOUT ${ARG_TIMEOUT} ${common}"
          " SKIP_REGULAR_EXPRESSION \"${all_skipped}\")\n")
        list(APPEND own "${suite}.${case}")
      else()
        list(APPEND shared "${case}")
      endif()
    endforeach()
    _qscope_bracket(name "${suite}")
    list(LENGTH shared count)
    if(count EQUAL 0)
      # A suite that is all off shows as disabled, as its cases did.
      if(DEFINED "disabled_${suite}" AND NOT DEFINED "cases_${suite}")
        string(APPEND script "add_test(${name} ${exe} [==[--gtest_filter=${suite}.*]==])\n"
          "set_tests_properties(${name} PROPERTIES DISABLED TRUE)\n")
      endif()
      continue()
    endif()
    set(filter "${suite}.*")
    set(excluded "")
    foreach(case IN LISTS "cases_${suite}")
      if(NOT case IN_LIST shared)
        list(APPEND excluded "${suite}.${case}")
      endif()
    endforeach()
    if(excluded)
      list(JOIN excluded ":" excluded)
      string(APPEND filter "-${excluded}")
    endif()
    # The given timeout is one case's; every further case of the suite adds a share of it.
    math(EXPR timeout "${ARG_TIMEOUT} + (${count} - 1) * ${ARG_TIMEOUT} / 6")
    if(timeout GREATER 1500)
      set(timeout 1500)
    endif()
    string(APPEND script
      "add_test(${name} ${exe} [==[--gtest_filter=${filter}]==])\n"
      "set_tests_properties(${name} PROPERTIES WORKING_DIRECTORY ${dir} TIMEOUT ${timeout} ${common}"
      " SKIP_REGULAR_EXPRESSION \"${all_skipped}\")\n")
  endforeach()

  foreach(wanted IN LISTS ARG_OWN_PROCESS)
    if(NOT wanted IN_LIST own)
      message(WARNING "${ARG_EXECUTABLE} has no enabled test ${wanted} to run in a process of its own")
    endif()
  endforeach()

  file(WRITE "${ARG_OUTPUT}" "${script}")
endfunction()
