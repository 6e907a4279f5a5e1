# Decoding: the frame decoder and its packet handlers, the session model, the asset, part,
# effector and agent records, and the seams to the console, the viewport and Lua.
list(APPEND CAPTURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/AgentRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AssetRecord.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeNetPlayback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeNetPlayback_Behaviour.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeNetPlayback_Character.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeSessionSeams.cpp)
