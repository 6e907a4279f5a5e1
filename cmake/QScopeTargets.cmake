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

# qscope_add_test(<name> SOURCES ... LIBRARIES ... [LABELS ...] [TIMEOUT s])
# One GoogleTest executable per tests/ folder; each test case becomes a ctest case.
function(qscope_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBRARIES;LABELS" ${ARGN})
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
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  # Each case holds one of the test script's virtual displays while it runs (ignored
  # without a resource spec file); the test main points DISPLAY at it.
  set(properties TIMEOUT ${ARG_TIMEOUT} RESOURCE_GROUPS display:1)
  if(ARG_LABELS)
    list(APPEND properties LABELS "${ARG_LABELS}")
  endif()
  include(GoogleTest)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
