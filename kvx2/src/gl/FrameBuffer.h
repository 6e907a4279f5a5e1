#pragma once

// Off-screen render targets of the device: a frame-buffer object with a colour and a depth
// texture, optionally drawn through multisampled renderbuffers and resolved into them.

#include "kvx2/src/Containers.h"
#include "kvx2/src/Status.h"
#include "kvx2/src/gl/Types.h"
#include "platform/kvx2foundation/Types.h"

#include <cstdint>

namespace kvx::gl {

class KVX2_API ColourBufferFormat
{
public:
    enum Type : int { kRGBA8 = 0, kRGB10_A2, kSRGB8_A8, kR11F_G11F_B10F, kRGBA16F, kRGBA32F, kUnknown };
    ColourBufferFormat() = default;
    ColourBufferFormat(int type, std::uint8_t r, std::uint8_t g, std::uint8_t b, std::uint8_t a)
        : m_type(type), m_red(r), m_green(g), m_blue(b), m_alpha(a) {}
    int getFormat() const { return m_type; }
    std::uint8_t getRedBits() const { return m_red; }
    std::uint8_t getGreenBits() const { return m_green; }
    std::uint8_t getBlueBits() const { return m_blue; }
    std::uint8_t getAlphaBits() const { return m_alpha; }
    /// The format's name; null for a type outside the table.
    const wchar_t* getFormatString() const;
    /// The GL internal format of the colour texture.
    unsigned glInternalFormat() const;
    bool operator<(const ColourBufferFormat& o) const { return unsigned(m_type) < unsigned(o.m_type); }

private:
    int m_type = kUnknown;
    std::uint8_t m_red = 0, m_green = 0, m_blue = 0, m_alpha = 0;
};

class KVX2_API DepthBufferFormat
{
public:
    enum Type : int { kD24 = 0, kD32F, kUnknown };
    DepthBufferFormat() = default;
    DepthBufferFormat(int type, int bits) : m_type(type), m_bits(bits) {}
    int getFormat() const { return m_type; }
    int getBits() const { return m_bits; }
    const wchar_t* getFormatString() const;
    /// GL_DEPTH_COMPONENT for the known types, 0 for Unknown.
    unsigned glFormat() const;
    bool operator<(const DepthBufferFormat& o) const { return unsigned(m_type) < unsigned(o.m_type); }

private:
    int m_type = kUnknown;
    int m_bits = 0;
};

class KVX2_API MultiSampleMode
{
public:
    MultiSampleMode() = default;
    MultiSampleMode(unsigned depthSamples, unsigned colourSamples) : m_depth(depthSamples), m_colour(colourSamples) {}
    unsigned getDepthSamples() const { return m_depth; }
    unsigned getColourSamples() const { return m_colour; }
    /// "%dX MSAA" when both counts are equal, else "%d/%d CSAA" (colour, then depth).
    String getFormatString() const;
    bool operator<(const MultiSampleMode& o) const { return m_colour < o.m_colour && m_colour < o.m_depth; }

private:
    friend class FrameBuffer;
    unsigned m_depth = 0;
    unsigned m_colour = 0;
};

using ColourBufferFormats = kvx::pod_vector<ColourBufferFormat>;
using DepthBufferFormats = kvx::pod_vector<DepthBufferFormat>;
using MultiSampleModes = kvx::pod_vector<MultiSampleMode>;

class KVX2_API FrameBuffer
{
public:
    // A copy would name the same GL objects and delete them twice.
    FrameBuffer(const FrameBuffer&) = delete;
    FrameBuffer& operator=(const FrameBuffer&) = delete;

    Status bind();
    Status unbind();
    /// Resolves a multisampled buffer into its textures; kFail without multisampling.
    Status sample();
    /// Draws the colour texture over the whole viewport (leaves identity matrices).
    Status draw() const;
    unsigned textureId() const { return m_colourTexture; }
    unsigned depthTextureId() const { return m_depthTexture; }
    /// width x height x 4 bytes of RGBA; false without a colour texture.
    bool getColourPixels(void* destination) const;
    /// width x height floats; false without a depth texture.
    bool getDepthPixels(float* destination) const;
    Status resize(unsigned width, unsigned height);
    Status copy(FrameBuffer& source, bool colour, bool depth);
    /// Checks the frame buffer bound to GL_FRAMEBUFFER; warns unless quiet.
    Status checkStatus(bool quiet) const;
    std::size_t getMemoryUsage() const { return 0; }

    // Dumps for inspection; false without the texture or when the file cannot be written
    // (with a line on the standard error stream).
    /// The colour texture as a 32-bit TGA.
    bool writeColourTGA(const char* path) const;
    /// The depth texture as a 24-bit grey TGA stretched to the depth range found in it.
    bool writeDepthTGA(const char* path) const;
    /// The depth texture as width, height and raw floats.
    bool writeDepthRAW(const char* path) const;

    unsigned getWidth() const { return m_width; }
    unsigned getHeight() const { return m_height; }
    const ColourBufferFormat& getColourFormat() const { return m_colourFormat; }
    const DepthBufferFormat& getDepthFormat() const { return m_depthFormat; }
    const MultiSampleMode& getMultiSampleMode() const { return m_mode; }
    unsigned frameBufferObject() const { return m_fbo; }
    unsigned resolveObject() const { return m_resolveFbo; }

private:
    friend class DeviceImpl;
    FrameBuffer() = default;
    ~FrameBuffer();
    Status create(unsigned width, unsigned height, const ColourBufferFormat& colour, const DepthBufferFormat& depth,
                  const MultiSampleMode& mode, bool srgb);
    void destroy();
    void specifyTextures();
    bool allocateRenderbuffer(unsigned renderbuffer, unsigned format, bool colour);
    void setSRGB(bool on) const;

    DepthBufferFormat m_depthFormat;
    ColourBufferFormat m_colourFormat;
    MultiSampleMode m_mode;
    unsigned m_width = 0, m_height = 0;
    unsigned m_depthTexture = 0, m_colourTexture = 0;
    unsigned m_fbo = 0, m_resolveFbo = 0;
    unsigned m_depthRenderbuffer = 0, m_colourRenderbuffer = 0;
    bool m_srgb = false;
};

} // namespace kvx::gl
