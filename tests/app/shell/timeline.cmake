# The timeline, its model, the playback transport and the status bar.
list(APPEND SHELL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/timeline/TimelineModelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timeline/PlaybackControllerTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/timeline/StatusBarGuiTest.cpp)
