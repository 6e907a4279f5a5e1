#pragma once

// GL textures of the device (1D, 2D, 3D), filled from kvx::Image, and the binding record that
// says which texture a draw samples, with which sampler state, matrix and sampler uniform.
// The device creates and destroys textures; a binding is a value that owns nothing.

#include "kvx2/src/Containers.h"
#include "kvx2/src/gl/Types.h"
#include "platform/kvx2foundation/Maths.h"

#include <cstdint>

namespace kvx {
class Image;
}

namespace kvx::gl {

class CubeMap;
class Texture1d;
class Texture2d;
class Texture3d;
class UniformAttribute;

/// Entries of the internal-format table that a descriptor's format indexes.
constexpr unsigned kNumTextureFormats = 71;
/// The GL internal format of a table index; 0 for an index outside the table.
KVX2_API unsigned textureInternalFormat(unsigned format);
/// The GL pixel format that allocating an empty texture of that table entry passes.
KVX2_API unsigned textureBaseFormat(unsigned format);

// Descriptors: only the sizes and the format are read; the other fields are carried along.
struct KVX2_API Texture1dDesc
{
    std::uint32_t width = 0;
    std::uint32_t mipLevels = 0, arraySize = 0;
    std::uint32_t format = 0;
    std::uint32_t usage = 0, bindFlags = 0, cpuAccessFlags = 0, miscFlags = 0;
};

struct KVX2_API Texture2dDesc
{
    std::uint32_t width = 0, height = 0;
    std::uint32_t mipLevels = 0, arraySize = 0;
    std::uint32_t format = 0;
    std::uint32_t usage = 0, bindFlags = 0, cpuAccessFlags = 0, miscFlags = 0;

    void setToDefaults() { *this = Texture2dDesc(); }
    bool operator==(const Texture2dDesc& o) const = default;
};

struct KVX2_API Texture3dDesc
{
    std::uint32_t width = 0, height = 0, depth = 0;
    std::uint32_t mipLevels = 0, arraySize = 0;
    std::uint32_t format = 0;
    std::uint32_t usage = 0, bindFlags = 0, cpuAccessFlags = 0, miscFlags = 0;
};

class KVX2_API Texture1d
{
public:
    Texture1d(const Texture1d&) = delete;
    Texture1d& operator=(const Texture1d&) = delete;

    const Texture1dDesc& getDesc() const { return m_desc; }
    /// The GL texture name (0 = none).
    unsigned textureId() const { return m_name; }
    /// Uploads level 0 from the image; false when the image holds fewer pixels than the
    /// descriptor, or pixels of no format GL is given.
    bool setData(const Image& image);

private:
    friend class DeviceImpl;
    Texture1d(const Texture1dDesc& desc, const Image* image, Device* device);
    ~Texture1d();

    Device* m_device = nullptr;
    unsigned m_name = 0;
    Texture1dDesc m_desc;
};

class KVX2_API Texture2d
{
public:
    Texture2d(const Texture2d&) = delete;
    Texture2d& operator=(const Texture2d&) = delete;

    const Texture2dDesc& getDesc() const { return m_desc; }
    Device* getDevice() const { return m_device; }
    unsigned textureId() const { return m_name; }
    bool setData(const Image& image);
    /// Frame buffers cannot fill a texture: always false.
    bool setData(const FrameBuffer& frameBuffer);
    /// Deletes the GL texture.
    void clear();

private:
    friend class DeviceImpl;
    Texture2d(const Texture2dDesc& desc, const Image* image, Device* device);
    ~Texture2d();

    Device* m_device = nullptr;
    Texture2dDesc m_desc;
    unsigned m_name = 0;
};

class KVX2_API Texture3d
{
public:
    Texture3d(const Texture3d&) = delete;
    Texture3d& operator=(const Texture3d&) = delete;

    const Texture3dDesc& getDesc() const { return m_desc; }
    unsigned textureId() const { return m_name; }
    /// Without 3D textures in the context, does nothing and returns true.
    bool setData(const Image& image);

private:
    friend class DeviceImpl;
    Texture3d(const Texture3dDesc& desc, const Image* image, Device* device);
    ~Texture3d();

    Device* m_device = nullptr;
    Texture3dDesc m_desc;
    unsigned m_name = 0;
};

class KVX2_API TextureBinding
{
public:
    enum Kind : int { k1d = 0, k2d = 1, k3d = 2, kCubeMap = 3, kNone = 4 };
    /// A texture unit, counted from 0.
    using TextureId = unsigned;

    TextureBinding() = default;
    explicit TextureBinding(Texture1d* texture) { init(texture); }
    explicit TextureBinding(Texture2d* texture) { init(texture); }
    explicit TextureBinding(Texture3d* texture) { init(texture); }
    explicit TextureBinding(CubeMap* texture) { init(texture); }
    TextureBinding(Texture1d* texture, const Matrix& tm) { init(texture, tm); }
    TextureBinding(Texture2d* texture, const Matrix& tm) { init(texture, tm); }
    TextureBinding(Texture3d* texture, const Matrix& tm) { init(texture, tm); }
    TextureBinding(CubeMap* texture, const Matrix& tm) { init(texture, tm); }

    /// Binds the texture with the given (or identity) matrix; clears the sampler state and
    /// the sampler location.
    void init(Texture1d* texture, const Matrix& tm = Matrix::kIdentity) { set(texture, k1d, tm); }
    void init(Texture2d* texture, const Matrix& tm = Matrix::kIdentity) { set(texture, k2d, tm); }
    void init(Texture3d* texture, const Matrix& tm = Matrix::kIdentity) { set(texture, k3d, tm); }
    void init(CubeMap* texture, const Matrix& tm = Matrix::kIdentity) { set(texture, kCubeMap, tm); }

    void setTM(const Matrix& tm) { m_tm = tm; }
    void setSamplerState(SamplerState* state) { m_samplerState = state; }
    /// The location of the sampler uniform in the current program.
    void setSampler(int location) { m_sampler = location; }
    /// The uniform's location in the program variant of the sampler state's device; needs
    /// the sampler state first (without one the location is left as it is).
    void setSampler(const UniformAttribute& uniform);

    const Matrix& getTM() const { return m_tm; }
    const void* getTexture() const { return m_texture; }
    SamplerState* getSamplerState() const { return m_samplerState; }
    Kind getKind() const { return m_kind; }
    int getSampler() const { return m_sampler; }
    /// The GL name of the bound texture (0 for none).
    unsigned textureName() const;
    /// The GL target of the kind (GL_TEXTURE_2D for none).
    unsigned target() const;

private:
    friend class DeviceImpl;
    void set(const void* texture, Kind kind, const Matrix& tm);
    void bind(Device* device, Program* program, TextureId unit) const;
    void unbind(Device* device, Program* program, TextureId unit) const;
    /// False when the unit cannot be selected (only unit 0 exists without multitexturing).
    bool selectUnit(Device* device, TextureId unit) const;

    Matrix m_tm;
    const void* m_texture = nullptr;
    SamplerState* m_samplerState = nullptr;
    Kind m_kind = kNone;
    int m_sampler = 0;
};

using TextureBindings = kvx::pod_vector<TextureBinding>;

namespace detail {

/// Uploads level 0 of target from the image at the given sizes (height and depth 1 for
/// fewer dimensions); false, with a logged error and nothing uploaded, when the image holds
/// fewer pixels than the sizes need or pixels of no GL format.
bool uploadImage(unsigned target, unsigned dimensions, unsigned format, unsigned width, unsigned height,
                 unsigned depth, const Image& image);
/// Allocates level 0 of target without data.
void allocateEmpty(unsigned target, unsigned dimensions, unsigned format, unsigned width, unsigned height,
                   unsigned depth);

} // namespace detail

} // namespace kvx::gl
