# Recording: the frame store, capture files, the connection and its read thread.
find_package(wxWidgets REQUIRED COMPONENTS base core)
list(APPEND CAPTURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/CaptureLog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/CapturePreferences.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MappedFile.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeNetBuffer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeNetBufferDialogs.cpp)
list(APPEND CAPTURE_LIBRARIES qscope_shell_services ORVCore qscope_app)
list(APPEND CAPTURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/qScopeConnection.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeBufferSettings.cpp)
list(APPEND CAPTURE_LIBRARIES kvwidgets)
list(APPEND CAPTURE_WX_LIBRARIES ${wxWidgets_LIBRARIES})
