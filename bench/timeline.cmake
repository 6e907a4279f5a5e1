# Frames selected, decoded and redrawn per second while the timeline is swept over a
# 32-agent capture (needs a display: run under xvfb-run).
if(TARGET qscope_shell)
  qscope_add_bench(timeline SOURCES ${CMAKE_CURRENT_LIST_DIR}/TimelineBench.cpp
    LIBRARIES qscope_shell qscope_runtime_sim)
endif()
