# The console: its script interface and the runner behind its panel.
list(APPEND SCRIPTING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/qScopeSCUDVMData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeConsoleRunner.cpp)
list(APPEND SCRIPTING_LIBRARIES qscope_capture)
