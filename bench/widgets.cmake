# Filling and scrolling 10000-row lists and trees (needs a display: run under xvfb-run).
if(TARGET kvwidgets)
  qscope_add_bench(widgets SOURCES ${CMAKE_CURRENT_LIST_DIR}/WidgetsBench.cpp LIBRARIES kvwidgets)
endif()
