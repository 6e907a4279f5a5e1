/*
 * Creates 1D, 2D and 3D textures, fills them from images and binds them to texture units for
 * drawing. A format index is translated through one table into GL's internal and pixel formats;
 * the constructors and setData then go through uploadImage, which refuses images that are unusable
 * or too small, and a constructor falls back to empty storage. TextureBinding refers to a texture
 * by untyped pointer plus kind; on bind it selects the unit, binds the texture, tells the
 * program's sampler uniform which unit to read and applies the sampler state, in that order.
 */
#include "kvx2/src/gl/Texture.h"

#include "kvx2/src/Application.h"
#include "kvx2/src/gl/CubeMap.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Image.h"
#include "kvx2/src/gl/Program.h"
#include "kvx2/src/gl/States.h"

namespace kvx::gl {

namespace {

// Internal format of each table index, with the pixel format an empty allocation passes:
// the unsized formats pass themselves, the sized ones their base format.
struct FormatEntry
{
    GLenum internal;
    GLenum base;
};

// The position in this list is the format index stored in texture descriptions, so entries cannot
// be reordered or inserted without changing the meaning of existing indices. Integer formats need
// the _INTEGER pixel formats and depth formats GL_DEPTH_COMPONENT; GL rejects other pairings even
// when no data is passed.
constexpr FormatEntry kFormats[kNumTextureFormats] = {
    {GL_ALPHA, GL_ALPHA}, {GL_ALPHA4, GL_ALPHA}, {GL_ALPHA8, GL_ALPHA}, {GL_ALPHA12, GL_ALPHA},
    {GL_ALPHA16, GL_ALPHA}, {GL_COMPRESSED_ALPHA, GL_ALPHA}, {GL_COMPRESSED_LUMINANCE, GL_LUMINANCE},
    {GL_COMPRESSED_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA}, {GL_COMPRESSED_INTENSITY, GL_LUMINANCE},
    {GL_COMPRESSED_RGB, GL_RGB}, {GL_COMPRESSED_RGBA, GL_RGBA}, {GL_LUMINANCE, GL_LUMINANCE},
    {GL_LUMINANCE4, GL_LUMINANCE}, {GL_LUMINANCE8, GL_LUMINANCE}, {GL_LUMINANCE12, GL_LUMINANCE},
    {GL_LUMINANCE16, GL_LUMINANCE}, {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA},
    {GL_LUMINANCE4_ALPHA4, GL_LUMINANCE_ALPHA}, {GL_LUMINANCE6_ALPHA2, GL_LUMINANCE_ALPHA},
    {GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA}, {GL_LUMINANCE12_ALPHA4, GL_LUMINANCE_ALPHA},
    {GL_LUMINANCE12_ALPHA12, GL_LUMINANCE_ALPHA}, {GL_LUMINANCE16_ALPHA16, GL_LUMINANCE_ALPHA},
    // GL_INTENSITY is no pixel format; one channel of luminance fills it.
    {GL_INTENSITY, GL_LUMINANCE}, {GL_INTENSITY4, GL_LUMINANCE}, {GL_INTENSITY8, GL_LUMINANCE},
    {GL_INTENSITY12, GL_LUMINANCE}, {GL_INTENSITY16, GL_LUMINANCE}, {GL_R3_G3_B2, GL_RGB}, {GL_RGB, GL_RGB},
    {GL_RGB4, GL_RGB}, {GL_RGB5, GL_RGB}, {GL_RGB8, GL_RGB}, {GL_RGB10, GL_RGB}, {GL_RGB12, GL_RGB},
    {GL_RGB16, GL_RGB}, {GL_RGBA, GL_RGBA}, {GL_RGBA2, GL_RGBA}, {GL_RGBA4, GL_RGBA}, {GL_RGB5_A1, GL_RGBA},
    {GL_RGBA8, GL_RGBA}, {GL_RGB10_A2, GL_RGBA}, {GL_RGBA12, GL_RGBA}, {GL_RGBA16, GL_RGBA},
    {GL_DEPTH_COMPONENT, GL_DEPTH_COMPONENT}, {GL_DEPTH_COMPONENT16, GL_DEPTH_COMPONENT},
    {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT}, {GL_DEPTH_COMPONENT32, GL_DEPTH_COMPONENT},
    {GL_SLUMINANCE, GL_LUMINANCE}, {GL_SLUMINANCE8, GL_LUMINANCE}, {GL_SLUMINANCE_ALPHA, GL_LUMINANCE_ALPHA},
    {GL_SLUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA}, {GL_SRGB, GL_RGB}, {GL_SRGB8, GL_RGB},
    {GL_SRGB_ALPHA, GL_RGBA}, {GL_SRGB8_ALPHA8, GL_RGBA}, {GL_RGB16F, GL_RGB}, {GL_RGB32F, GL_RGB},
    {GL_RGBA32F, GL_RGBA}, {GL_RGBA32UI, GL_RGBA_INTEGER}, {GL_RGB32UI, GL_RGB_INTEGER},
    {GL_RGBA16UI, GL_RGBA_INTEGER}, {GL_RGB16UI, GL_RGB_INTEGER}, {GL_RGBA8UI, GL_RGBA_INTEGER},
    {GL_RGB8UI, GL_RGB_INTEGER}, {GL_RGBA32I, GL_RGBA_INTEGER}, {GL_RGB32I, GL_RGB_INTEGER},
    {GL_RGBA16I, GL_RGBA_INTEGER}, {GL_RGB16I, GL_RGB_INTEGER}, {GL_RGBA8I, GL_RGBA_INTEGER},
    {GL_RGB8I, GL_RGB_INTEGER},
};

GLenum pixelFormatToGL(int format)
{
    switch (format) {
    case Image::kRGB: return GL_RGB;
    case Image::kRGBA: return GL_RGBA;
    // A single-channel image is uploaded as luminance, so its values reach the colour channels of
    // a colour texture instead of its alpha.
    case Image::kAlpha: return GL_LUMINANCE;
    default: return 0;
    }
}

GLenum pixelTypeToGL(int type)
{
    switch (type) {
    case Image::kUnsignedByte: return GL_UNSIGNED_BYTE;
    case Image::kUnsignedShort: return GL_UNSIGNED_SHORT;
    case Image::kUnsignedInt: return GL_UNSIGNED_INT;
    case Image::kHalfFloat: return GL_HALF_FLOAT;
    case Image::kFloat: return GL_FLOAT;
    case Image::kDouble: return GL_DOUBLE;
    default: return 0;
    }
}

// Defines level 0 only, with GL copying the pixels during the call. The pixel format describes the
// data passed in, while the table index decides how GL stores it.
void texImage(GLenum target, unsigned dimensions, unsigned format, unsigned width, unsigned height, unsigned depth,
              GLenum pixelFormat, GLenum type, const void* data)
{
    const auto internal = GLint(textureInternalFormat(format));
    // Image rows are tightly packed.
    glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
    // GL's default alignment of 4 would misread narrow rows: 5 RGB byte pixels take 15 bytes, but
    // GL would step 16 to the next row. The surrounding push and pop give the caller's unpack
    // settings back.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (dimensions == 1)
        glTexImage1D(target, 0, internal, GLsizei(width), 0, pixelFormat, type, data);
    else if (dimensions == 2)
        glTexImage2D(target, 0, internal, GLsizei(width), GLsizei(height), 0, pixelFormat, type, data);
    else
        glTexImage3D(target, 0, internal, GLsizei(width), GLsizei(height), GLsizei(depth), 0, pixelFormat, type, data);
    glPopClientAttrib();
}

void genTexture(unsigned& name)
{
    glGenTextures(1, &name);
    detail::countGLObjects(1);
}

void deleteTexture(unsigned& name)
{
    if (name == 0)
        return;
    glDeleteTextures(1, &name);
    detail::countGLObjects(-1);
    // Clearing the name makes a second call harmless, as when Texture2d::clear() is followed by
    // the destructor.
    name = 0;
}

/// Creation and setData share one path: bind the new or existing name to target, fill it.
void fill(GLenum target, unsigned dimensions, unsigned name, unsigned format, unsigned width, unsigned height,
          unsigned depth, const Image* image)
{
    // Leaves target enabled and the texture bound; each constructor undoes this in its own way.
    glEnable(target);
    glBindTexture(target, name);
    // A missing or refused image still yields storage of the described size, so a later setData
    // can fill it.
    if (image == nullptr || !detail::uploadImage(target, dimensions, format, width, height, depth, *image))
        detail::allocateEmpty(target, dimensions, format, width, height, depth);
}

} // namespace

unsigned textureInternalFormat(unsigned format)
{
    return format < kNumTextureFormats ? kFormats[format].internal : 0;
}

unsigned textureBaseFormat(unsigned format)
{
    return format < kNumTextureFormats ? kFormats[format].base : 0;
}

namespace detail {

// Checks the image before touching GL, so a refusal leaves the bound texture's contents as they
// were. The caller binds the texture first.
bool uploadImage(unsigned target, unsigned dimensions, unsigned format, unsigned width, unsigned height,
                 unsigned depth, const Image& image)
{
    const GLenum pixelFormat = pixelFormatToGL(image.getPixelFormat());
    const GLenum type = pixelTypeToGL(image.getPixelDataType());
    if (pixelFormat == 0 || type == 0) {
        Application::logError(L"Texture upload refused: the image's pixels have no GL format");
        return false;
    }
    // Widening the first factor carries the whole product in 64 bits: 2048 x 2048 x 1024 one-byte
    // pixels are 2^32 bytes, which would wrap to 0 in 32 bits and pass the test below.
    const std::uint64_t needed = std::uint64_t(width) * height * depth * image.getBytesPerPixel();
    // Only the byte count matters, not the shape: a 4 x 4 image may fill a 2 x 8 texture of the
    // same pixels, and a larger image supplies just its first bytes.
    if (needed > image.getDataSize()) {
        Application::logError(L"Texture upload refused: %u x %u x %u pixels asked of an image of %u x %u x %u", width,
                              height, depth, image.getWidth(), image.getHeight(), image.getDepth());
        return false;
    }
    texImage(target, dimensions, format, width, height, depth, pixelFormat, type, image.asUint8());
    return true;
}

void allocateEmpty(unsigned target, unsigned dimensions, unsigned format, unsigned width, unsigned height,
                   unsigned depth)
{
    // Null data makes GL reserve storage with undefined contents; the type is then only a
    // formality, but the pixel format must still suit the internal one.
    texImage(target, dimensions, format, width, height, depth, textureBaseFormat(format), GL_UNSIGNED_BYTE, nullptr);
}

} // namespace detail

// ---- 1D

Texture1d::Texture1d(const Texture1dDesc& desc, const Image* image, Device* device) : m_device(device), m_desc(desc)
{
    // Saves the caller's texture binding and enable flags, which the pop restores after the
    // upload.
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    genTexture(m_name);
    fill(GL_TEXTURE_1D, 1, m_name, desc.format, desc.width, 1, 1, image);
    glPopAttrib();
}

Texture1d::~Texture1d()
{
    deleteTexture(m_name);
}

bool Texture1d::setData(const Image& image)
{
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glEnable(GL_TEXTURE_1D);
    glBindTexture(GL_TEXTURE_1D, m_name);
    // The sizes come from the description, not from the image, so the texture keeps the dimensions
    // it was created with.
    const bool done = detail::uploadImage(GL_TEXTURE_1D, 1, m_desc.format, m_desc.width, 1, 1, image);
    glPopAttrib();
    return done;
}

// ---- 2D

Texture2d::Texture2d(const Texture2dDesc& desc, const Image* image, Device* device) : m_device(device), m_desc(desc)
{
    genTexture(m_name);
    fill(GL_TEXTURE_2D, 2, m_name, desc.format, desc.width, desc.height, 1, image);
    // Ends with no 2D texture bound and the target disabled on the active unit, whereas the 1D
    // constructor restores the caller's state.
    glBindTexture(GL_TEXTURE_2D, 0);
    glDisable(GL_TEXTURE_2D);
}

Texture2d::~Texture2d()
{
    clear();
}

void Texture2d::clear()
{
    deleteTexture(m_name);
}

bool Texture2d::setData(const Image& image)
{
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_name);
    const bool done = detail::uploadImage(GL_TEXTURE_2D, 2, m_desc.format, m_desc.width, m_desc.height, 1, image);
    glDisable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, 0);
    glPopAttrib();
    return done;
}

bool Texture2d::setData(const FrameBuffer&)
{
    return false;
}

// ---- 3D

Texture3d::Texture3d(const Texture3dDesc& desc, const Image* image, Device* device) : m_device(device)
{
    // Without 3D support the name stays 0 and the description is not taken over, so the object
    // exists but holds no texture.
    if (!device->getCaps()->has3dTextures())
        return;
    m_desc = desc;
    genTexture(m_name);
    fill(GL_TEXTURE_3D, 3, m_name, desc.format, desc.width, desc.height, desc.depth, image);
    glBindTexture(GL_TEXTURE_3D, 0);
    glDisable(GL_TEXTURE_3D);
}

Texture3d::~Texture3d()
{
    deleteTexture(m_name);
}

bool Texture3d::setData(const Image& image)
{
    // A texture never created for lack of 3D support accepts data silently, so callers need not
    // test for the capability.
    if (m_name == 0)
        return true;
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glEnable(GL_TEXTURE_3D);
    glBindTexture(GL_TEXTURE_3D, m_name);
    const bool done =
        detail::uploadImage(GL_TEXTURE_3D, 3, m_desc.format, m_desc.width, m_desc.height, m_desc.depth, image);
    glDisable(GL_TEXTURE_3D);
    glBindTexture(GL_TEXTURE_3D, 0);
    glPopAttrib();
    return done;
}

// ---- Bindings

void TextureBinding::set(const void* texture, Kind kind, const Matrix& tm)
{
    m_tm = tm;
    m_texture = texture;
    m_kind = kind;
    // A new texture drops the previous sampler state and uniform location, so both have to be
    // supplied again after set().
    m_samplerState = nullptr;
    m_sampler = 0;
}

void TextureBinding::setSampler(const UniformAttribute& uniform)
{
    // The device needed to look up the uniform comes from the sampler state, so that has to be
    // present first; without it the location stays as it was.
    if (m_samplerState != nullptr)
        m_sampler = uniform.getAddress(m_samplerState->getDevice());
}

unsigned TextureBinding::textureName() const
{
    if (m_texture == nullptr)
        return 0;
    // The pointer carries no type, so m_kind alone selects the cast; it has to match the object
    // that was passed to set().
    switch (m_kind) {
    case k1d: return static_cast<const Texture1d*>(m_texture)->textureId();
    case k2d: return static_cast<const Texture2d*>(m_texture)->textureId();
    case k3d: return static_cast<const Texture3d*>(m_texture)->textureId();
    case kCubeMap: return static_cast<const CubeMap*>(m_texture)->textureId();
    default: return 0;
    }
}

unsigned TextureBinding::target() const
{
    switch (m_kind) {
    case k1d: return GL_TEXTURE_1D;
    case k3d: return GL_TEXTURE_3D;
    case kCubeMap: return GL_TEXTURE_CUBE_MAP;
    // k2d and kNone both end here, so a binding without a texture still has a valid target to
    // enable and disable.
    default: return GL_TEXTURE_2D;
    }
}

// Makes unit the active one and reports whether it can be used. Below GL 1.4 units are not
// switched, so only unit 0 works, and bind() and unbind() do nothing for the others.
bool TextureBinding::selectUnit(Device* device, TextureId unit) const
{
    if (device->getCaps()->hasGL14()) {
        glActiveTexture(GL_TEXTURE0 + unit);
        return true;
    }
    return unit == 0;
}

void TextureBinding::bind(Device* device, Program* program, TextureId unit) const
{
    if (!selectUnit(device, unit))
        return;
    if (m_kind != kNone)
        glBindTexture(target(), textureName());
    // A sampler uniform holds the unit number, not the texture name: a texture on unit 3 sets it
    // to 3.
    if (program != nullptr)
        program->setUniform1i(m_sampler, int(unit));
    glEnable(target());
    // Has to follow the binding, because the sampler's list writes its parameters into the
    // textures bound on the active unit.
    if (m_samplerState != nullptr)
        m_samplerState->apply();
}

// Undoes the binding and the enable flag, but the unit stays active, and the uniform and the
// parameters written by the sampler state are left as bind() set them.
void TextureBinding::unbind(Device* device, Program*, TextureId unit) const
{
    if (!selectUnit(device, unit))
        return;
    if (m_kind != kNone)
        glBindTexture(target(), 0);
    glDisable(target());
}

} // namespace kvx::gl
