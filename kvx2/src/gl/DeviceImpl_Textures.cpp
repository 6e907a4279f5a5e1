// The device's textures, cube maps and fonts: their registries and the current texture
// bindings.

#include "kvx2/src/gl/DeviceImpl.h"

#include "kvx2/src/gl/CubeMap.h"
#include "kvx2/src/gl/Font.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Texture.h"

namespace kvx::gl {

// Creates, registers and deletes the device's textures, cube maps and fonts, and holds the list of
// texture bindings applied to the current program. A create call appends the new object to the
// registry of its kind and adds its size to the statistics; the matching destroy call goes through
// release first and deletes only when that returns true. Fonts are shared by name and size, so one
// object can answer several create calls. The texture figures count the C++ objects, not their
// pixels.
bool DeviceImpl::setTextures(const TextureBindings& bindings)
{
    if (m_statsEnabled) {
        ++m_stats.setTexturesCalls;
        m_stats.texturesBound += std::uint32_t(bindings.size());
    }
    const std::size_t units = m_caps.maxNumTextures();
    // The list is stored and cut before anything is bound, so bindTextures and unbindTextures
    // later walk the same units. With 16 units, 20 bindings keep the first 16.
    m_textures = bindings;
    if (m_textures.size() > units)
        m_textures.resize(units);
    bindTextures();
    return bindings.size() < units;
}

void DeviceImpl::bindTextures()
{
    // The position in the list is the texture unit, so reordering the bindings changes which unit
    // each one uses.
    for (std::size_t unit = 0; unit < m_textures.size(); ++unit)
        m_textures[unit].bind(this, m_program, TextureBinding::TextureId(unit));
}

void DeviceImpl::unbindTextures()
{
    for (std::size_t unit = 0; unit < m_textures.size(); ++unit)
        m_textures[unit].unbind(this, m_program, TextureBinding::TextureId(unit));
}

Texture1d* DeviceImpl::createTexture1d(const Texture1dDesc& desc, const Image* image)
{
    auto* texture = new Texture1d(desc, image, this);
    m_texture1ds.push_back(texture);
    m_stats.textureMemory += sizeof(Texture1d);
    m_stats.miscMemory += sizeof(void*);
    return texture;
}

Texture2d* DeviceImpl::createTexture2d(const Texture2dDesc& desc, const Image* image)
{
    auto* texture = new Texture2d(desc, image, this);
    m_texture2ds.push_back(texture);
    m_stats.textureMemory += sizeof(Texture2d);
    m_stats.miscMemory += sizeof(void*);
    return texture;
}

Texture3d* DeviceImpl::createTexture3d(const Texture3dDesc& desc, const Image* image)
{
    auto* texture = new Texture3d(desc, image, this);
    m_texture3ds.push_back(texture);
    m_stats.textureMemory += sizeof(Texture3d);
    m_stats.miscMemory += sizeof(void*);
    return texture;
}

CubeMap* DeviceImpl::createCubeMap(const CubeMapDesc& desc, const Image* positiveX, const Image* negativeX,
                                   const Image* positiveY, const Image* negativeY, const Image* positiveZ,
                                   const Image* negativeZ)
{
    // The faces follow the order of OpenGL's cube map targets: +X, -X, +Y, -Y, +Z, -Z.
    const Image* const faces[6] = {positiveX, negativeX, positiveY, negativeY, positiveZ, negativeZ};
    auto* cubeMap = new CubeMap(desc, faces, this);
    m_cubeMaps.push_back(cubeMap);
    m_stats.textureMemory += sizeof(CubeMap);
    m_stats.miscMemory += sizeof(void*);
    return cubeMap;
}

CubeMap* DeviceImpl::createCubeMap(const CubeMapDesc& desc)
{
    return createCubeMap(desc, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
}

Font* DeviceImpl::createFont(const String& faceName, unsigned size)
{
    // A font already made for this name and size gains a reference and adds nothing to the
    // statistics. Each createFont call therefore needs its own destroyFont call.
    for (Font* font : m_fonts)
        if (font->getFontName() == faceName && font->getFontSize() == size) {
            ++font->m_refCount;
            return font;
        }
    auto* font = new Font(faceName, size, this);
    m_fonts.push_back(font);
    m_stats.fontMemory += font->getMemoryUsage() + sizeof(Font);
    m_stats.miscMemory += sizeof(void*);
    return font;
}

void DeviceImpl::destroyCubeMap(CubeMap* cubeMap)
{
    if (!release(m_cubeMaps, cubeMap))
        return;
    detail::subtractMemory(m_stats.textureMemory, sizeof(CubeMap));
    delete cubeMap;
}

void DeviceImpl::destroyTexture3d(Texture3d* texture)
{
    if (!release(m_texture3ds, texture))
        return;
    detail::subtractMemory(m_stats.textureMemory, sizeof(Texture3d));
    delete texture;
}

void DeviceImpl::destroyTexture2d(Texture2d* texture)
{
    if (!release(m_texture2ds, texture))
        return;
    detail::subtractMemory(m_stats.textureMemory, sizeof(Texture2d));
    delete texture;
}

void DeviceImpl::destroyTexture1d(Texture1d* texture)
{
    if (!release(m_texture1ds, texture))
        return;
    detail::subtractMemory(m_stats.textureMemory, sizeof(Texture1d));
    delete texture;
}

void DeviceImpl::destroyFont(Font* font)
{
    if (!release(m_fonts, font))
        return;
    // The font is still read here for its size, so the subtraction has to come before the delete.
    detail::subtractMemory(m_stats.fontMemory, font->getMemoryUsage() + sizeof(Font));
    delete font;
}

} // namespace kvx::gl
