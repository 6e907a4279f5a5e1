# The capture-file loader and the read path (received bytes to recorded frames).
qscope_add_fuzz_target(qpk3_load SOURCES CaptureLoadFuzz.cpp LIBRARIES qscope_capture)
qscope_add_fuzz_target(read_path SOURCES ReadPathFuzz.cpp LIBRARIES qscope_capture)
