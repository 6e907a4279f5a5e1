# Scene area: geometry factories, debug-line lists and scene-node flags over the scene graph.
list(APPEND CAPTURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DebugLineList.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVPMath.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneGeometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SceneNodeFlags.cpp)
list(APPEND CAPTURE_LIBRARIES scenix)
# The console fills a line list with thousands of segments a frame.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/DebugLineList.cpp
  PROPERTIES COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O3>)
