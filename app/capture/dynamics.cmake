# Dynamic objects and the static environment mesh with its crease outline.
list(APPEND CAPTURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/DynamicObjectManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StaticMeshBuilder.cpp)
list(APPEND CAPTURE_LIBRARIES meshtools)
