# The capture core's decoders of outside input: LZ blocks from capture files.
qscope_add_fuzz_target(lz_decompress SOURCES LzDecompressFuzz.cpp LIBRARIES qscope_capture)
qscope_add_fuzz_target(lz_roundtrip SOURCES LzRoundTripFuzz.cpp LIBRARIES qscope_capture)
