qscope_add_test(colour_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/ColourDatabaseTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColourManagerTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColourManagerGuiTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptingTestSupport.cpp
  LIBRARIES ORVCore kvdatabase)
target_compile_definitions(colour_tests PRIVATE
  QSCOPE_COLOUR_DEFAULTS_FILE="${PROJECT_SOURCE_DIR}/resources/defaults/colours/ColourSchemeDefault.xml")
qscope_add_build_stamp(colour_tests)
