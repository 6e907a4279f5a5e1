# The console: its script interface and the runner behind its panel.
list(APPEND SCRIPTING_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/qScopeSCUDVMData.cpp
  ${CMAKE_CURRENT_LIST_DIR}/qScopeConsoleRunner.cpp)
list(APPEND SCRIPTING_LIBRARIES qscope_capture)
# The console's natives run thousands of times a frame, like the VM they are called from.
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/qScopeSCUDVMData.cpp ${CMAKE_CURRENT_LIST_DIR}/sqp.cpp
  PROPERTIES COMPILE_OPTIONS $<$<NOT:$<CONFIG:Debug>>:-O3>)
