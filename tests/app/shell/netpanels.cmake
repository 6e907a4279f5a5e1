# The network log, the packet debugger and the session panel.
list(APPEND SHELL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/netpanels/NetPanelModelsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/netpanels/PacketDescriberTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/netpanels/SessionModelsTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/netpanels/NetPanelsViewTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/netpanels/PanelsThroughTheFrameTest.cpp)
