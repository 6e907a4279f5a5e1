# Script server and client: Lua text over TCP.
target_sources(ORVCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/LuaNetworkServer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NetworkClient.cpp)
