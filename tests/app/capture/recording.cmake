# Tests of the frame store, capture files and the connection.
list(APPEND CAPTURE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/ConnectionTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FrameStoreTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SimulatorRecordingTest.cpp)
list(APPEND CAPTURE_TEST_LIBRARIES qscope_runtime_sim)
