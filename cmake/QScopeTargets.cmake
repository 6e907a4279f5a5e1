# Helpers that give every target of ours the same settings.

# qscope_target_defaults(<target>): warnings, sanitizers, the repository root on the include path.
function(qscope_target_defaults target)
  target_link_libraries(${target} PRIVATE qscope_warnings)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "STATIC_LIBRARY" OR type STREQUAL "OBJECT_LIBRARY")
    target_link_libraries(${target} PUBLIC qscope_sanitizers)
  else()
    target_link_libraries(${target} PRIVATE qscope_sanitizers)
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# Sanitizer defaults compiled into every test and fuzz-replay program (nothing calls them,
# so they cannot come from a static library).
set(QSCOPE_SANITIZER_OPTIONS_SOURCE ${PROJECT_SOURCE_DIR}/tests/support/SanitizerOptions.cpp)

# qscope_add_test(<name> SOURCES ... LIBRARIES ... [LABELS ...] [TIMEOUT s] [OWN_PROCESS Suite.Case ...])
# One GoogleTest executable per tests/ folder. Each GoogleTest suite becomes one ctest test
# (`ctest -R <Suite>`), its cases sharing one process; a case named in OWN_PROCESS gets a
# ctest test and a process of its own (`Suite.Case`). TIMEOUT is one case's (default 120 s);
# a suite gets more for each further case.
function(qscope_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES;LABELS;OWN_PROCESS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${QSCOPE_SANITIZER_OPTIONS_SOURCE})
  qscope_target_defaults(${name})
  target_link_libraries(${name} PRIVATE ${ARG_LIBRARIES} qscope_test_support GTest::gtest GTest::gmock)
  # Most of a test file's compile time goes to the same test framework and toolkit headers,
  # so the files compile in batches, each batch one translation unit. File-local helpers of
  # one batch then share one anonymous namespace: give them distinct names, or set
  # SKIP_UNITY_BUILD_INCLUSION on a file in its folder's list so it compiles on its own.
  # Fixtures in an anonymous namespace are fine: the warning about them is meant for headers.
  if(QSCOPE_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QSCOPE_UNITY_BATCH})
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  qscope_register_suites(${name} TIMEOUT ${ARG_TIMEOUT} LABELS ${ARG_LABELS} OWN_PROCESS ${ARG_OWN_PROCESS})
endfunction()

# The suites are listed when ctest starts (the program's listing is kept until the program
# changes), as gtest_discover_tests does in its PRE_TEST mode. Each test holds one of the test
# script's virtual displays while it runs (ignored without a resource spec file); the test
# main points DISPLAY at it.
set(QSCOPE_DISCOVER_SUITES_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/QScopeDiscoverSuites.cmake)
function(qscope_register_suites name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "LABELS;OWN_PROCESS" ${ARGN})
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${name}_suites")
  set(tests_file "${base}_tests.cmake")
  string(CONCAT content
    "if(EXISTS [==[$<TARGET_FILE:${name}>]==])\n"
    "  if(NOT EXISTS [==[${tests_file}]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN [==[$<TARGET_FILE:${name}>]==] OR\n"
    "     NOT [==[${tests_file}]==] IS_NEWER_THAN \"\${CMAKE_CURRENT_LIST_FILE}\")\n"
    "    include([==[${QSCOPE_DISCOVER_SUITES_SCRIPT}]==])\n"
    "    qscope_discover_suites(\n"
    "      EXECUTABLE [==[$<TARGET_FILE:${name}>]==]\n"
    "      WORKING_DIR [==[${CMAKE_CURRENT_BINARY_DIR}]==]\n"
    "      OUTPUT [==[${tests_file}]==]\n"
    "      TIMEOUT ${ARG_TIMEOUT}\n"
    "      DISCOVERY_TIMEOUT 60\n"
    "      LABELS [==[${ARG_LABELS}]==]\n"
    "      OWN_PROCESS [==[${ARG_OWN_PROCESS}]==])\n"
    "  endif()\n"
    "  include([==[${tests_file}]==])\n"
    "else()\n"
    "  add_test(${name}_NOT_BUILT ${name}_NOT_BUILT)\n"
    "endif()\n")
  file(GENERATE OUTPUT "${base}_include.cmake" CONTENT "${content}")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()
