# The JSON reader beside Python's json module on the same generated document.
if(TARGET qscope_shell)
  qscope_add_bench(json SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonBench.cpp LIBRARIES qscope_shell)
endif()
