# Tests of the capture core.
list(APPEND CAPTURE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LzCodecTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ObserverHubTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageArenaTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qStoreTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qStoreNamedTest.cpp)
