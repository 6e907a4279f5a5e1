# The capture core: the frame codec beside other codecs, and the value store at frame scale.
find_package(PkgConfig REQUIRED)
pkg_check_modules(LZ4 REQUIRED IMPORTED_TARGET liblz4)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
# On real frames of the simulated runtime, beside LZ4, LZ4-HC9, zstd -1 and memcpy.
qscope_add_bench(lz_codec SOURCES LzCodecBench.cpp
  LIBRARIES qscope_capture qscope_runtime_sim PkgConfig::LZ4 PkgConfig::ZSTD)
qscope_add_bench(qstore SOURCES QStoreBench.cpp LIBRARIES qscope_capture)
