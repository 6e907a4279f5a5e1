# The network log, the packet debugger and the session panel, with their pure models.
list(APPEND SHELL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/qScopeNetLogModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeNetLogPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopePacketDescriber.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeSessionModels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopePacketDebugger.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeSessionPanel.cpp)
