# The agent panels: their models without windows, and the windows under the virtual display.
list(APPEND SHELL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/panels/AgentModelsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panels/AgentPanelsTest.cpp)
list(APPEND SHELL_TEST_LIBRARIES qscope_runtime_sim)
# The watch list, storage debugger and environment pages.
list(APPEND SHELL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/panels/WatchModelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panels/StorageModelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panels/EnvironmentModelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/panels/EnvironmentPanelTest.cpp)
