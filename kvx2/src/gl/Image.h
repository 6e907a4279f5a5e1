#pragma once

// The pixel container textures are filled from and frame buffers are read back into: one
// image of the image library (DevIL), which has one current image, so every operation first
// makes its own image current. Device thread only. Rows run bottom up, as GL expects them.

#include "kvx2/src/KVX2Export.h"
#include "kvx2/src/Status.h"
#include "platform/kvx2foundation/Types.h"

#include <cstddef>
#include <cstdint>

namespace kvx {

class KVX2_API Image
{
public:
    enum PixelFormat : int { kRGB = 0, kRGBA = 1, kAlpha = 2, kOtherFormat = 3 };
    enum PixelDataType : int {
        kUnsignedByte = 0, kUnsignedShort, kUnsignedInt, kHalfFloat, kFloat, kDouble, kOtherType
    };

    /// Files larger than this, and images whose pixels would take more bytes, are refused.
    static constexpr std::uint64_t kMaxBytes = std::uint64_t(1) << 30;
    /// Files whose header claims a side longer than this, or more pixels, are refused before
    /// the image library reads them; pictures of a type whose header cannot be read here are
    /// refused too.
    static constexpr unsigned kMaxSide = 8192;
    static constexpr std::uint64_t kMaxPixels = std::uint64_t(kMaxSide) * kMaxSide;

    Image();
    /// A new image holding a copy of the other's pixels.
    Image(const Image& other);
    /// width x 1 x 1, cleared (left undefined for kOtherFormat).
    Image(unsigned width, PixelFormat format, PixelDataType type);
    Image(unsigned width, unsigned height, PixelFormat format, PixelDataType type);
    Image(unsigned width, unsigned height, unsigned depth, PixelFormat format, PixelDataType type);
    /// Replaces the pixels by a copy of the other's; the two stay independent.
    Image& operator=(const Image& other);
    ~Image();

    /// Reads a file; the library tells its type from the name, else from the contents. A
    /// refused or broken file leaves the image empty.
    Status load(const String& path);
    /// Writes a file of the type its name's extension names, through a temporary file.
    Status save(const String& path) const;

    PixelFormat getPixelFormat() const;
    PixelDataType getPixelDataType() const;
    /// Bytes per channel x channels; 0 for another format or type.
    unsigned getBytesPerPixel() const;
    unsigned getWidth() const;
    unsigned getHeight() const;
    unsigned getDepth() const;
    /// Bytes of pixel data the image holds (0 when it has none).
    std::size_t getDataSize() const;

    /// Cleared pixels of the given shape; width and height become at least 1.
    Status init(PixelFormat format, PixelDataType type, unsigned width, unsigned height, unsigned depth);
    /// Copies width x height x depth pixels of the format's channel count from data.
    Status init(const std::uint8_t* data, PixelFormat format, unsigned width, unsigned height, unsigned depth);
    Status init(const std::uint16_t* data, PixelFormat format, unsigned width, unsigned height, unsigned depth);
    Status init(const float* data, PixelFormat format, unsigned width, unsigned height, unsigned depth);

    /// New sizes with the current format and type; the pixels are cleared, not kept.
    Status resize(unsigned width) { return resize(width, 1, 1); }
    Status resize(unsigned width, unsigned height) { return resize(width, height, 1); }
    Status resize(unsigned width, unsigned height, unsigned depth);

    /// The current pixel data (null when there is none).
    std::uint8_t* asUint8();
    const std::uint8_t* asUint8() const;

    /// The image library's name of this image (0 when none).
    unsigned getName() const { return m_name; }

    /// Channels of a format (0 for kOtherFormat) and bytes per channel of a type (0 for
    /// kOtherType).
    static unsigned channelsOf(int format);
    static unsigned bytesPerChannelOf(int type);

private:
    Status define(PixelFormat format, PixelDataType type, unsigned width, unsigned height, unsigned depth,
                  const void* data);
    void bind() const;

    unsigned m_name = 0;
};

} // namespace kvx
