# MB/s cut and dispatched from a 32-agent stream of the simulated runtime.
qscope_add_bench(framing SOURCES FramingBench.cpp LIBRARIES qscope_capture qscope_runtime_sim)
