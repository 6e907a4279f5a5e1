# The decoder's walk and handlers over arbitrary frame bytes of a scanned capture.
qscope_add_fuzz_target(frame_decode SOURCES FrameDecodeFuzz.cpp LIBRARIES qscope_capture qscope_runtime_sim)
# A loaded capture through scan and decode, its zero frame arbitrary.
qscope_add_fuzz_target(capture_zero_frame SOURCES CaptureZeroFrameFuzz.cpp LIBRARIES qscope_capture qscope_runtime_sim)
# .q3net stream files through import and scan.
qscope_add_fuzz_target(q3net_import SOURCES NetworkStreamImportFuzz.cpp LIBRARIES qscope_capture qscope_runtime_sim)
