#pragma once

// The bytes of frame-buffer dump files, made from pixels already read back, so that their
// layout can be checked without a GL context.

#include "kvx2/src/KVX2Export.h"

#include <cstdint>
#include <vector>

namespace kvx::gl::detail {

/// An uncompressed true-colour TGA: 18-byte header, then rows bottom up as blue, green, red,
/// alpha from width x height RGBA bytes.
KVX2_API std::vector<std::uint8_t> encodeColourTGA(unsigned width, unsigned height, const std::uint8_t* rgba);
/// A 24-bit grey TGA of width x height depths stretched over the range found in them (grey 0
/// everywhere when that range is empty).
KVX2_API std::vector<std::uint8_t> encodeDepthTGA(unsigned width, unsigned height, const float* depths);
/// Width and height (unsigned 32-bit little-endian), then the depths as 32-bit floats.
KVX2_API std::vector<std::uint8_t> encodeDepthRAW(unsigned width, unsigned height, const float* depths);

/// Writes the bytes through a temporary file beside path; on failure prints the dump
/// writers' line for it to the standard error stream and returns false.
bool writeDumpFile(const char* path, const std::vector<std::uint8_t>& bytes);

} // namespace kvx::gl::detail
