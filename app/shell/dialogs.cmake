# The target selector dialog and its banner.
list(APPEND SHELL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/qScopeBannerModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/qScopeBanner.cpp)
list(APPEND SHELL_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/qScopeTargetSearch.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/qScopeTargetSelector.cpp)
list(APPEND SHELL_LIBRARIES targetmanagers KVVSDTE)
