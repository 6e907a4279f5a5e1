# The console script per decoded frame over 32 agents, with and without its draws.
if(TARGET qscope_scripting)
  qscope_add_bench(console SOURCES ${CMAKE_CURRENT_LIST_DIR}/ConsoleBench.cpp LIBRARIES qscope_scripting)
  target_compile_definitions(bench_console PRIVATE
    CONSOLE_BENCH_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/console_agents.nut")
endif()
