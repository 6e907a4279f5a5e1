# The script editors, their tools and dialogs, the one-line entry and the colour editor.
qscope_add_test(editor_tests
  SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/TextSearchTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptHistoryTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SearchAndStylingGuiTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptEditorGuiTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/EntryAndToolsGuiTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ColourEditorGuiTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ScriptingTestSupport.cpp
  LIBRARIES ORVCore kvdatabase)
target_compile_definitions(editor_tests PRIVATE QSCOPE_TEST_ARTEFACTS="${CMAKE_CURRENT_BINARY_DIR}")
qscope_add_build_stamp(editor_tests)
