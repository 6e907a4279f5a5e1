# Redraw time of the 32-agent scene of the simulated runtime at 1280x720, beside a plain GL
# loop drawing the same geometry, and buffer uploads per decoded frame (needs a display:
# run under xvfb-run with a screen of at least 1280x720).
if(TARGET qscope_viewport)
  qscope_add_bench(viewport SOURCES ${CMAKE_CURRENT_LIST_DIR}/ViewportBench.cpp
    LIBRARIES qscope_viewport qscope_capture qscope_runtime_sim qscope_offscreen_gl scenix)
endif()
