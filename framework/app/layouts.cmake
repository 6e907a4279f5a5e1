# Docked layouts: art, layout files, the layout manager with its notebooks, the menus, the
# manage dialog and the splitter synchroniser.
find_package(wxWidgets REQUIRED COMPONENTS aui)
target_link_libraries(ORVCore PUBLIC ${wxWidgets_LIBRARIES})

target_sources(ORVCore PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/KVAuiArt.cpp
  ${CMAKE_CURRENT_LIST_DIR}/KVSplitterLayoutSynchroniser.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutDocking.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutManager_Windows.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutMenus.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LayoutNotebook.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ManageLayoutsDialog.cpp)
