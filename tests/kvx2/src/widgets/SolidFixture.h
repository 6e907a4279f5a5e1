#pragma once

// A device whose widget shader folder is the source tree's (GLSL level) or a missing folder
// (fixed-function level), a 32 x 32 target whose world units are pixels, and helpers to draw
// into a pass and read pixels back.

#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/RenderPass.h"
#include "kvx2/src/gl/Texture.h"
#include "kvx2/src/widgets/DeferredWidget.h"
#include "platform/kvutils/StringConversion.h"
#include "tests/kvx2/src/gl/DeviceFixture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvxtest::solid {

constexpr unsigned kSolidPass = 0x1000;

/// The GLSL level when the parameter is true, else the fixed-function level.
class SolidWidgetTest : public GLTargetTest, public ::testing::WithParamInterface<bool>
{
protected:
    void beforeDevice() override
    {
        host->setWidgetShadersPath(GetParam() ? KVutils::utf8ToWide(KVX2_WIDGET_SHADERS)
                                              : std::wstring(L"/nonexistent/widget-shaders/"));
    }

    kvx::gl::Technique::Api expectedApi() const { return GetParam() ? kvx::gl::Technique::kGL2 : kvx::gl::Technique::kGL1; }

    template <typename T>
    T* widget() const
    {
        return static_cast<T*>(device->getWidgetFactory()->getWidget(T::kTypeId));
    }

    kvx::widgets::DeferredWidgetContainer* container(unsigned type) const
    {
        return device->getRenderPass(kSolidPass)->getWidgetContainer(type);
    }

    /// World units are pixels: pixel (x, y) covers [x, x + 1] x [y, y + 1]; z from -10 to 10
    /// is in view, the camera looking along -Z.
    void pixelCamera(int size = 32)
    {
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, size, 0, size, -10, 10);
        glMatrixMode(GL_MODELVIEW);
        device->loadMatrix(kvx::Matrix());
        glEnable(GL_DEPTH_TEST);
    }

    void renderPass(int faceCulling = 1, int renderStyle = 0)
    {
        passView.setFaceCulling(faceCulling);
        passView.setRenderStyle(renderStyle);
        kvx::Matrix camera;
        camera.setRow(3, kvx::Vector3(16, 16, 10));
        passView.setCameraWorld(camera);
        device->getRenderPass(kSolidPass)->render(passView.get());
    }

    void clearTarget()
    {
        device->setClearColour(kvx::Colour(0, 0, 0, 1));
        device->clear(5);
    }

    /// An RGBA8 texture of size x size texels, each the colour the function gives.
    template <typename TexelColour>
    kvx::gl::Texture2d* makeTexture(int size, TexelColour colourAt)
    {
        kvx::gl::Texture2dDesc desc;
        desc.width = desc.height = std::uint32_t(size);
        for (unsigned f = 0; f < kvx::gl::kNumTextureFormats; ++f)
            if (kvx::gl::textureInternalFormat(f) == GL_RGBA8)
                desc.format = f;
        kvx::gl::Texture2d* texture = device->createTexture2d(desc);
        if (texture == nullptr)
            return nullptr;
        std::vector<std::uint8_t> texels;
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) {
                const Rgba c = colourAt(x, y);
                texels.insert(texels.end(), {std::uint8_t(c[0]), std::uint8_t(c[1]), std::uint8_t(c[2]), std::uint8_t(c[3])});
            }
        glBindTexture(GL_TEXTURE_2D, texture->textureId());
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        glBindTexture(GL_TEXTURE_2D, 0);
        return texture;
    }

    static Rgba at(int x, int y) { return GLDeviceTest::pixel(x, y); }
    static bool lit(const Rgba& p) { return p[0] + p[1] + p[2] > 12; }
    std::string level() const { return GetParam() ? "gl2" : "gl1"; }
};

inline std::string levelName(const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "GLSL" : "FixedFunction";
}

/// A matrix with the given rows.
inline kvx::Matrix frame(const kvx::Vector3& x, const kvx::Vector3& y, const kvx::Vector3& z, const kvx::Vector3& t)
{
    kvx::Matrix m;
    m.setRow(0, x);
    m.setRow(1, y);
    m.setRow(2, z);
    m.setRow(3, t);
    return m;
}

inline kvx::Matrix placed(float x, float y, float z, float scale)
{
    return frame(kvx::Vector3(scale, 0, 0), kvx::Vector3(0, scale, 0), kvx::Vector3(0, 0, scale), kvx::Vector3(x, y, z));
}

} // namespace kvxtest::solid
