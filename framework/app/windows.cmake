# The framework's own panels: the log view, the profiling window and the event-debugging panel.
target_sources(ORVCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/EventDebuggingPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogViewModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LogViewWindow.cpp)
target_sources(ORVCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ProfilingModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ProfilingManagerWindow.cpp)
