# A console-like script over 32 agents: time per frame.
qscope_add_bench(squirrel SOURCES ${CMAKE_CURRENT_LIST_DIR}/SquirrelBench.cpp LIBRARIES squirrel)
target_compile_definitions(bench_squirrel PRIVATE
  SQUIRREL_BENCH_SCRIPT="${CMAKE_CURRENT_LIST_DIR}/squirrel_console.nut")
