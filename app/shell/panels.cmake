# The agent panels: control cards, inspector and data views, their models and helpers.
list(APPEND SHELL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AgentCardRules.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AgentDropdownModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ConsoleLookup.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DriveDataBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageSerializer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ValueTreeBuilder.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeAgentControlPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeAgentDataView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeAgentDropdown.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeAgentInspectorPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeAgentPictures.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeEffectorTreeItem.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeMessageExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeValueTreeHelpers.cpp)
# The watch list, storage debugger and environment pages.
list(APPEND SHELL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/WatchModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StorageModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/EnvironmentModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeStorageDebugger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeWatchPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeEnvironmentPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeEPDynamicObjects.cpp)
