# The timeline, the status bar with the playback transport, and their window-free models.
list(APPEND SHELL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/TimelineModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlaybackController.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeTimelineControl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeTimelineControl_Drawing.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeStatusBarPanel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeTransportPictures.cpp)
