# Scene area: geometry factories, debug-line lists, scene-node flags.
list(APPEND CAPTURE_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DebugLineListTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneGeometryTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneNodeFlagsTest.cpp)
