# Decoding: the frame decoder, the session model and its records, on captures of the
# simulated runtime and hand-made ones.
list(APPEND CAPTURE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DecodingTest.cpp)
list(APPEND CAPTURE_TEST_LIBRARIES qscope_runtime_sim)
# Behaviour and diagnostic packets: invokes, tasks, contacts, logs, feedback, debug lines,
# scratch values, memory usage and profiler timings.
list(APPEND CAPTURE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/BehaviourTest.cpp)
