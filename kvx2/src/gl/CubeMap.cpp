/*
 * Makes and fills a cube-map texture for a device: the constructor gives the six faces storage,
 * setData replaces one face later, and both restore GL's enables and texture binding afterwards
 * through the attribute stack.
 */
#include "kvx2/src/gl/CubeMap.h"

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/GLInternal.h"
#include "kvx2/src/gl/Image.h"

namespace kvx::gl {

namespace {

GLenum faceTarget(int face)
{
    // GL numbers the six face targets consecutively, so face 2 gives
    // GL_TEXTURE_CUBE_MAP_POSITIVE_Y.
    return GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face);
}

} // namespace

CubeMap::CubeMap(const CubeMapDesc& desc, const Image* const faces[6], Device* device) : m_device(device)
{
    if (!device->getCaps()->hasCubeMapTextures()) {
        m_desc.format = 32; // GL_RGB8
        // m_name stays 0, which the destructor tests before it touches GL.
        return;
    }
    m_desc = desc;
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glGenTextures(1, &m_name);
    detail::countGLObjects(1);
    glEnable(GL_TEXTURE_CUBE_MAP);
    glBindTexture(GL_TEXTURE_CUBE_MAP, m_name);
    for (int face = 0; face < 6; ++face) {
        const Image* image = faces != nullptr ? faces[face] : nullptr;
        // A missing or refused image still gets an allocation, because a cube map is complete only
        // when all six faces have storage of one size.
        if (image == nullptr
            || !detail::uploadImage(faceTarget(face), 2, desc.format, desc.width, desc.height, 1, *image))
            detail::allocateEmpty(faceTarget(face), 2, desc.format, desc.width, desc.height, 1);
    }
    glPopAttrib();
}

CubeMap::~CubeMap()
{
    if (m_name != 0 && m_device->getCaps()->hasCubeMapTextures()) {
        glDeleteTextures(1, &m_name);
        detail::countGLObjects(-1);
    }
}

bool CubeMap::setData(CubeFace face, const Image& image)
{
    if (!m_device->getCaps()->hasCubeMapTextures() || face < kPositiveX || face > kNegativeZ)
        return false;
    glPushAttrib(GL_ENABLE_BIT | GL_TEXTURE_BIT);
    glBindTexture(GL_TEXTURE_CUBE_MAP, m_name);
    glEnable(GL_TEXTURE_CUBE_MAP);
    const bool done = detail::uploadImage(faceTarget(face), 2, m_desc.format, m_desc.width, m_desc.height, 1, image);
    glPopAttrib();
    return done;
}

} // namespace kvx::gl
