# The byte-stream cutter and the record conversions, over any bytes.
qscope_add_fuzz_target(capture_protocol SOURCES CaptureProtocolFuzz.cpp LIBRARIES qscope_capture)
