# Decoders of outside input in the framework library.
qscope_add_fuzz_target(build_stamp SOURCES BuildStampFuzz.cpp LIBRARIES ORVCore)
qscope_add_fuzz_target(config_store SOURCES ConfigStoreFuzz.cpp LIBRARIES ORVCore)
qscope_add_fuzz_target(layout_xml SOURCES LayoutXmlFuzz.cpp LIBRARIES ORVCore)
