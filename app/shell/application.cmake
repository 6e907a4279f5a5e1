# The application object, its context and icon list, the main frame and the panel base.
list(APPEND SHELL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/qScopeApp.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeAppContext.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeConnectRequest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeDeferredUpdatePanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeFrame.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeIconList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeIcons.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeLuaAPI.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeSCUDPanel.cpp)
list(APPEND SHELL_SOURCES ${CMAKE_CURRENT_LIST_DIR}/qScopeRecentFiles.cpp)
list(APPEND SHELL_LIBRARIES ORVCore KVX2 kvlua kvwidgets kvdatabase luaplus qscope_capture qscope_shell_services qscope_app qscope_viewport qscope_scripting kvdatabase2)
