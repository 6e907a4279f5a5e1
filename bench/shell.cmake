# The JSON reader beside Python's json module on the same generated document.
if(TARGET qscope_shell)
  qscope_add_bench(json SOURCES ${CMAKE_CURRENT_LIST_DIR}/JsonBench.cpp LIBRARIES qscope_shell)
endif()
# The agent data view's rebuild per decoded frame (needs a display: run under xvfb-run).
if(TARGET qscope_shell)
  qscope_add_bench(agent_data_view SOURCES ${CMAKE_CURRENT_LIST_DIR}/AgentDataViewBench.cpp
    LIBRARIES qscope_shell qscope_runtime_sim)
endif()
# The watch list's capture-wide search over a 10000-frame, 32-agent capture.
if(TARGET qscope_shell)
  qscope_add_bench(watch_search SOURCES ${CMAKE_CURRENT_LIST_DIR}/WatchSearchBench.cpp
    LIBRARIES qscope_shell qscope_runtime_sim)
endif()
