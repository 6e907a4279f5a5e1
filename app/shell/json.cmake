# JSON document model, writer and reader (value-tree exports and watch files).
list(APPEND SHELL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/JsonElements.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonWriter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/JsonReader.cpp)
