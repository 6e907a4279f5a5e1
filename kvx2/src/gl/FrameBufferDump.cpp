/*
 * Turns the colour and depth textures of a frame buffer into picture or raw files for inspection.
 * Each FrameBuffer writer returns early without its texture, reads the pixels back into a vector,
 * hands that to an encoder and passes the finished bytes to writeDumpFile. The encoders touch
 * neither GL nor the disk. They are not told the length of their input, so it must hold the full
 * width x height.
 */
#include "kvx2/src/gl/FrameBufferDump.h"

#include "kvx2/src/gl/FrameBuffer.h"
#include "platform/kvutils/FileStream.h"
#include "platform/kvutils/StringConversion.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace kvx::gl {

namespace detail {

namespace {

constexpr std::size_t kTgaHeaderSize = 18;

// Low byte first whatever the host's order: 640 (0x0280) is stored as 0x80, 0x02.
void putU16(std::vector<std::uint8_t>& out, std::size_t at, unsigned value)
{
    out[at] = std::uint8_t(value & 0xFF);
    out[at + 1] = std::uint8_t((value >> 8) & 0xFF);
}

void putU32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out[at + std::size_t(i)] = std::uint8_t((value >> (8 * i)) & 0xFF);
}

// Header bytes left at 0 mean no image id, no colour map and a lower-left origin, so rows read
// back from GL go in without flipping.
std::vector<std::uint8_t> tga(unsigned width, unsigned height, unsigned bitsPerPixel)
{
    const std::size_t pixels = std::size_t(width) * height;
    std::vector<std::uint8_t> out(kTgaHeaderSize + pixels * (bitsPerPixel / 8), 0);
    out[2] = 2; // uncompressed true colour
    putU16(out, 12, width & 0xFFFF);
    putU16(out, 14, height & 0xFFFF);
    out[16] = std::uint8_t(bitsPerPixel);
    return out;
}

} // namespace

std::vector<std::uint8_t> encodeColourTGA(unsigned width, unsigned height, const std::uint8_t* rgba)
{
    std::vector<std::uint8_t> out = tga(width, height, 32);
    std::uint8_t* pixel = out.data() + kTgaHeaderSize;
    const std::size_t pixels = std::size_t(width) * height;
    for (std::size_t i = 0; i < pixels; ++i, pixel += 4, rgba += 4) {
        pixel[0] = rgba[2];
        pixel[1] = rgba[1];
        pixel[2] = rgba[0];
        pixel[3] = rgba[3];
    }
    return out;
}

std::vector<std::uint8_t> encodeDepthTGA(unsigned width, unsigned height, const float* depths)
{
    std::vector<std::uint8_t> out = tga(width, height, 24);
    const std::size_t pixels = std::size_t(width) * height;
    float smallest = FLT_MAX, largest = -FLT_MAX;
    for (std::size_t i = 0; i < pixels; ++i) {
        // fmin and fmax pass over a NaN when the other operand is a number, so a NaN depth does
        // not spoil the range.
        smallest = std::fmin(smallest, depths[i]);
        largest = std::fmax(largest, depths[i]);
    }
    // An empty range would divide by zero: such a buffer is grey 0 throughout.
    const float range = largest - smallest;
    const float scale = range > 0.0f ? 255.0f / range : 0.0f;
    std::uint8_t* pixel = out.data() + kTgaHeaderSize;
    for (std::size_t i = 0; i < pixels; ++i, pixel += 3) {
        // Depths 0.25, 0.5 and 0.75 give a range of 0.5 and a scale of 510, hence 0, 127.5 and
        // 255, written as 0, 127 and 255.
        const float grey = (depths[i] - smallest) * scale;
        // A NaN depth is still NaN here and is written as 0; converting it to int would be
        // undefined.
        const std::uint8_t value = std::isfinite(grey) ? std::uint8_t(int(grey) & 0xFF) : 0;
        pixel[0] = pixel[1] = pixel[2] = value;
    }
    return out;
}

std::vector<std::uint8_t> encodeDepthRAW(unsigned width, unsigned height, const float* depths)
{
    const std::size_t pixels = std::size_t(width) * height;
    std::vector<std::uint8_t> out(8 + pixels * 4);
    putU32(out, 0, width);
    putU32(out, 4, height);
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t bits = 0;
        // Copies the bit pattern, so the file keeps each depth exactly, without rounding.
        std::memcpy(&bits, &depths[i], 4);
        putU32(out, 8 + i * 4, bits);
    }
    return out;
}

bool writeDumpFile(const char* path, const std::vector<std::uint8_t>& bytes)
{
    const std::string name = path != nullptr ? path : "";
    KVutils::FileOutputStream out(KVutils::utf8ToWide(name));
    if (!out.isOk()) {
        std::fprintf(stderr, "Unable to open TGA file for writing: \"%s\"\n", name.c_str());
        return false;
    }
    // close is tested too, since the output can still fail at that point; after a failed write it
    // is not called here.
    if (!out.write(bytes.data(), bytes.size()) || !out.close()) {
        std::fprintf(stderr, "IO Error whilst writing TGA file \"%s\"\n", name.c_str());
        return false;
    }
    return true;
}

} // namespace detail

bool FrameBuffer::writeColourTGA(const char* path) const
{
    if (m_colourTexture == 0)
        return false;
    // Four bytes a pixel, as getColourPixels writes them; the missing texture it would report is
    // already handled above.
    std::vector<std::uint8_t> rgba(std::size_t(m_width) * m_height * 4);
    getColourPixels(rgba.data());
    return detail::writeDumpFile(path, detail::encodeColourTGA(m_width, m_height, rgba.data()));
}

bool FrameBuffer::writeDepthTGA(const char* path) const
{
    if (m_depthTexture == 0)
        return false;
    std::vector<float> depths(std::size_t(m_width) * m_height);
    getDepthPixels(depths.data());
    return detail::writeDumpFile(path, detail::encodeDepthTGA(m_width, m_height, depths.data()));
}

bool FrameBuffer::writeDepthRAW(const char* path) const
{
    if (m_depthTexture == 0)
        return false;
    std::vector<float> depths(std::size_t(m_width) * m_height);
    getDepthPixels(depths.data());
    return detail::writeDumpFile(path, detail::encodeDepthRAW(m_width, m_height, depths.data()));
}

} // namespace kvx::gl
