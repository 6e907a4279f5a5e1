# The agent panels: their models without windows, and the windows under the virtual display.
list(APPEND SHELL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/panels/AgentModelsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panels/AgentPanelsTest.cpp)
list(APPEND SHELL_TEST_LIBRARIES qscope_runtime_sim)
