# Start-up and shut-down time of the real program.
if(TARGET qScope3)
  qscope_add_bench(startup SOURCES StartupBench.cpp)
  target_compile_definitions(bench_startup PRIVATE QSCOPE_PROGRAM_PATH="$<TARGET_FILE:qScope3>"
    QSCOPE_RESOURCES_DIR="${PROJECT_SOURCE_DIR}/resources")
  add_dependencies(bench_startup qScope3)
endif()
