# Debug-draw widgets: line and point records added and drawn per second through a render pass
# of the GL device, beside a plain immediate-mode draw of the same lines and points.
if(TARGET KVX2)
  find_package(OpenGL REQUIRED COMPONENTS OpenGL)
  find_package(GLEW REQUIRED)
  qscope_add_bench(debug_draw SOURCES ${CMAKE_CURRENT_LIST_DIR}/DebugDrawBench.cpp
    LIBRARIES KVX2 kvdatabase2 kvx2foundation kvutils KVTL GLEW::GLEW OpenGL::OpenGL)
  target_compile_definitions(bench_debug_draw PRIVATE
    KVX2_WIDGET_SHADERS="${PROJECT_SOURCE_DIR}/resources/shaders/widgets/")
endif()
