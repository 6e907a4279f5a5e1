list(APPEND SHELL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/json/JsonElementsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json/JsonWriterTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/json/JsonReaderTest.cpp)
