# The services the capture side calls (network log, status bar, main-frame requests): a
# small library of its own, so the capture code and its tests link it without the windows.
add_library(qscope_shell_services STATIC
  ${CMAKE_CURRENT_LIST_DIR}/qScopeShellServices.cpp)
qscope_target_defaults(qscope_shell_services)
target_link_libraries(qscope_shell_services PUBLIC kvutils)
