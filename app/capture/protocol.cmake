# Runtime protocol: packet header and ids, the byte-stream cutter, the tool's own packets,
# and the payload records with their conversion to host order.
list(APPEND CAPTURE_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/PacketHeader.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketFramer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ToolPackets.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketVar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeShapePrimitive.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PacketRecords.cpp)
