# Dynamic objects and the static environment mesh.
list(APPEND CAPTURE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DynamicObjectsTest.cpp)
