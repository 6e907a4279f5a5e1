# The capture core: the frame codec beside LZ4, and the value store at frame scale.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
qscope_add_bench(lz_codec SOURCES LzCodecBench.cpp LIBRARIES qscope_capture PkgConfig::LZ4)
qscope_add_bench(qstore SOURCES QStoreBench.cpp LIBRARIES qscope_capture)
