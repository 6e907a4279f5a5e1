# Plug-in manager: plug-in interface, handles, discovery, dependency order, app functions.
target_sources(ORVCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/Plugin.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginHandle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginLoadDropTarget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PluginManager_Scripting.cpp)
target_link_libraries(ORVCore PRIVATE ${CMAKE_DL_LIBS})
