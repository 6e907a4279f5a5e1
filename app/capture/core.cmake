# Capture core: the LZ block codec, the observer hub, the value store, the string cache
# and the page arena.
list(APPEND CAPTURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/LzCodec.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ObserverHub.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PageArena.cpp
  ${CMAKE_CURRENT_LIST_DIR}/StringCache.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qStore.cpp)
# The codec runs on every recorded frame: keep it optimised in every build (sanitizers
# still instrument it), or recording tests crawl in the debug build.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/LzCodec.cpp PROPERTIES COMPILE_OPTIONS "-O2")
