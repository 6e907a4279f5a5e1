# Colour schemes and display-item colours.
target_sources(ORVCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ColourDatabase.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColourDBLoader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColourManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColourManager_Files.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ColourManager_Scripting.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DisplayItems.cpp)
target_link_libraries(ORVCore PUBLIC kvdatabase)
