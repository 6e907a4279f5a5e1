qscope_add_fuzz_target(script_chunk SOURCES ScriptChunkFuzz.cpp LIBRARIES ORVCore)
qscope_add_fuzz_target(colour_file SOURCES ColourFileFuzz.cpp LIBRARIES ORVCore)
# The script server's request framing, refusals and runs, over a loopback connection.
qscope_add_fuzz_target(script_server_request SOURCES ScriptServerRequestFuzz.cpp LIBRARIES ORVCore)
