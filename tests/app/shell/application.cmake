# The application object, context, frame and panel base; the program itself is started
# by the start-up tests, so it is built before them.
list(APPEND SHELL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/startup/ProgramTree.cpp
  ${CMAKE_CURRENT_LIST_DIR}/startup/ProgramStartTest.cpp)
list(APPEND SHELL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/application/ApplicationTest.cpp)
list(APPEND SHELL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/application/RecordingThroughTheFrameTest.cpp)
list(APPEND SHELL_TEST_LIBRARIES qscope_runtime_sim kvlua)
list(APPEND SHELL_TEST_SOURCES ${CMAKE_CURRENT_LIST_DIR}/application/MainFrameLayoutTest.cpp)
list(APPEND SHELL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/application/LuaFunctionsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/application/ConsolePanelTest.cpp)
