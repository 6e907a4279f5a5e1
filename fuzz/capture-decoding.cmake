# The decoder's walk and handlers over arbitrary frame bytes of a scanned capture.
qscope_add_fuzz_target(frame_decode SOURCES FrameDecodeFuzz.cpp LIBRARIES qscope_capture qscope_runtime_sim)
