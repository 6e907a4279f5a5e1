# The target selector, its kit searches and the banner.
list(APPEND SHELL_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/BannerModelTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/TargetSearchTest.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialogs/TargetSelectorGuiTest.cpp)
list(APPEND SHELL_TEST_LIBRARIES targetmanagers)
