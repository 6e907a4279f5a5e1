# Capture core: the LZ block codec, the observer hub, the value store, the string cache
# and the page arena.
list(APPEND CAPTURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LzCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ObserverHub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageArena.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StringCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qStore.cpp)
