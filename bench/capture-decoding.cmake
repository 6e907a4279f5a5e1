# Frame decode time for 1, 8 and 32 agents and scan time per frame of a 10000-frame
# capture, both on captures of the simulated runtime.
qscope_add_bench(decode SOURCES DecodeBench.cpp LIBRARIES qscope_capture qscope_runtime_sim)
