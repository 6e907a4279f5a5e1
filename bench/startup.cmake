# Start-up and shut-down time of the real program, beside a bare wx window with a GL canvas.
if(TARGET qScope3)
  find_package(wxWidgets REQUIRED COMPONENTS gl core base)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL)
  find_package(X11 REQUIRED)
  add_executable(bench_startup_bare_window ${CMAKE_CURRENT_LIST_DIR}/StartupBareWindow.cpp)
  qscope_target_defaults(bench_startup_bare_window)
  target_include_directories(bench_startup_bare_window SYSTEM PRIVATE ${wxWidgets_INCLUDE_DIRS})
  target_compile_definitions(bench_startup_bare_window PRIVATE ${wxWidgets_DEFINITIONS})
  target_link_libraries(bench_startup_bare_window PRIVATE ${wxWidgets_LIBRARIES} OpenGL::OpenGL)
  if(QSCOPE_SANITIZE)
    set_target_properties(bench_startup_bare_window PROPERTIES QSCOPE_UNINSTRUMENTED ON)
    target_compile_options(bench_startup_bare_window PRIVATE -g0)
  endif()

  qscope_add_bench(startup SOURCES StartupBench.cpp LIBRARIES X11::X11)
  target_compile_definitions(bench_startup PRIVATE QSCOPE_PROGRAM_PATH="$<TARGET_FILE:qScope3>"
    QSCOPE_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources"
    QSCOPE_BARE_WINDOW_PATH="$<TARGET_FILE:bench_startup_bare_window>")
  add_dependencies(bench_startup qScope3 bench_startup_bare_window)
endif()
