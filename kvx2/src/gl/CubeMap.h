#pragma once

// A GL cube-map texture of the device: six square faces filled from six images, or allocated
// empty and filled face by face. Created and destroyed only through the device.

#include "kvx2/src/gl/Texture.h"

#include <cstdint>

namespace kvx::gl {

/// Laid out as Texture2dDesc; only width, height and format are read.
struct KVX2_API CubeMapDesc
{
    std::uint32_t width = 0, height = 0;
    std::uint32_t mipLevels = 0, arraySize = 0;
    std::uint32_t format = 0;
    std::uint32_t usage = 0, bindFlags = 0, cpuAccessFlags = 0, miscFlags = 0;

    bool operator==(const CubeMapDesc& o) const = default;
};

class KVX2_API CubeMap
{
public:
    /// GL's face order.
    enum CubeFace : int { kPositiveX = 0, kNegativeX, kPositiveY, kNegativeY, kPositiveZ, kNegativeZ };

    // A copy would name the same GL texture and delete it twice.
    CubeMap(const CubeMap&) = delete;
    CubeMap& operator=(const CubeMap&) = delete;

    const CubeMapDesc& getDesc() const { return m_desc; }
    Device* getDevice() const { return m_device; }
    /// The GL texture name; 0 on a context without cube maps.
    unsigned textureId() const { return m_name; }
    /// Uploads level 0 of one face; false without cube maps in the context, or when the image
    /// holds fewer pixels than a face or pixels of no GL format.
    bool setData(CubeFace face, const Image& image);

private:
    friend class DeviceImpl;
    CubeMap(const CubeMapDesc& desc, const Image* const faces[6], Device* device);
    ~CubeMap();

    Device* m_device = nullptr;
    CubeMapDesc m_desc;
    unsigned m_name = 0;
};

} // namespace kvx::gl
