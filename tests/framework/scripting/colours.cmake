qscope_add_test(colour_tests
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/ColourDatabaseTest.cpp
  LIBRARIES ORVCore kvdatabase)
