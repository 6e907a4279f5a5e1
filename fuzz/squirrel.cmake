# Compiles and runs arbitrary text under a small budget.
qscope_add_fuzz_target(squirrel SOURCES ${CMAKE_CURRENT_LIST_DIR}/SquirrelFuzz.cpp LIBRARIES qscope_scripting squirrel)
