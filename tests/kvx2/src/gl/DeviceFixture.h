#pragma once

// A GL device on an EGL pbuffer (no window system), with a host for its logger. After each
// test: no GL error is pending, none was logged, and deleting the device leaves no GL
// object of the device layer behind.

#include "kvx2/src/HostApplication.h"
#include "kvx2/src/Scene.h"
#include "kvx2/src/Viewport.h"
#include "kvx2/src/gl/Device.h"
#include "kvx2/src/gl/DeviceCaps.h"
#include "kvx2/src/gl/DeviceStats.h"
#include "kvx2/src/gl/GlewContext.h"
#include "tests/kvx2/src/HostLogger.h"

#include <GL/glew.h>
#include <gtest/gtest.h>

#include "tools/offscreen-gl/OffscreenGLContext.h"

#include <cstdlib>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kvxtest {

using Rgba = std::array<int, 4>;

/// A scene with a viewport over it, for drawing render passes: what a pass reads of the
/// viewport (face culling, render style, camera) is set through the viewport's own settings.
/// It starts in render style 0 and must go before the host.
class PassViewport
{
public:
    PassViewport() = default;
    ~PassViewport();
    PassViewport(const PassViewport&) = delete;
    PassViewport& operator=(const PassViewport&) = delete;
    /// Made on first use, once the host runs.
    kvx::Viewport* get();
    /// Lets the viewport and its scene go (before the host does).
    void reset();
    void setFaceCulling(int culling);
    void setRenderStyle(int style);
    /// Places the active camera: rows right, up, backward, eye.
    void setCameraWorld(const kvx::Matrix& world);
    /// Makes the active camera orthographic with the given size, or perspective.
    void setOrthographic(bool on, float size = 1.0f);

private:
    kvx::Scene* m_scene = nullptr;
    kvx::Viewport* m_viewport = nullptr;
};

class GLDeviceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host = std::make_unique<kvx::HostApplication>();
        ASSERT_TRUE(host->initCore(&logger, L"3.0.61.0"));
        beforeDevice();
        baseline = kvx::gl::liveGLObjects();
        device = kvx::gl::Device::create(kind());
        ASSERT_NE(device, nullptr);
        kvx::String error;
        ASSERT_TRUE(device->init(error)) << std::string(error.begin(), error.end());
    }

    void TearDown() override
    {
        passView.reset();
        if (device != nullptr) {
            expectNoGLError();
            delete device;
            device = nullptr;
            EXPECT_EQ(kvx::gl::liveGLObjects(), baseline) << "GL objects left after the device went";
        }
        for (const auto& message : logger.messages)
            EXPECT_NE(message.second.rfind(L"GL: ", 0), 0u) << std::string(message.second.begin(), message.second.end());
        host.reset();
    }

    virtual kvx::gl::Device::ContextKind kind() const { return kvx::gl::Device::ContextKind::EglPbuffer; }
    /// Runs with the host up, before the device is made and initialised.
    virtual void beforeDevice() {}

    void expectNoGLError() const { EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR)); }

    /// A 32 x 32 RGBA8 target with depth, bound, with identity matrices and the viewport on it.
    kvx::gl::FrameBuffer* bindTarget()
    {
        using namespace kvx::gl;
        FrameBuffer* target = device->createFrameBuffer(32, 32, ColourBufferFormat(0, 8, 8, 8, 8),
                                                        DepthBufferFormat(0, 24), MultiSampleMode());
        if (target == nullptr)
            return nullptr;
        target->bind();
        useWholeViewport(32, 32);
        return target;
    }

    void useWholeViewport(int width, int height)
    {
        device->setViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }

    /// Saves what the bound frame buffer shows when QSCOPE_SCREENSHOT_DIR names a folder.
    static void shot(const std::string& name, int width, int height)
    {
        if (const char* dir = std::getenv("QSCOPE_SCREENSHOT_DIR"))
            offscreengl::writePpm(std::string(dir) + "/gldevice-" + name + ".ppm", offscreengl::readPixels(width, height),
                                  width, height);
    }

    static Rgba pixel(int x, int y)
    {
        std::uint8_t p[4] = {};
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return {p[0], p[1], p[2], p[3]};
    }

public:
    /// An axis-aligned quad in normalised device coordinates, counter-clockwise unless cw.
    static void quad(float x0, float y0, float x1, float y1, float z, bool cw = false)
    {
        glBegin(GL_QUADS);
        if (!cw) {
            glVertex3f(x0, y0, z);
            glVertex3f(x1, y0, z);
            glVertex3f(x1, y1, z);
            glVertex3f(x0, y1, z);
        } else {
            glVertex3f(x0, y0, z);
            glVertex3f(x0, y1, z);
            glVertex3f(x1, y1, z);
            glVertex3f(x1, y0, z);
        }
        glEnd();
    }

protected:
    HostLogger logger;
    std::unique_ptr<kvx::HostApplication> host;
    kvx::gl::Device* device = nullptr;
    long baseline = 0;
    /// The viewport the test's passes and widgets read.
    PassViewport passView;
};

/// The device with a 32 x 32 target of its own bound and cleared to opaque black.
class GLTargetTest : public GLDeviceTest
{
protected:
    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        target = bindTarget();
        ASSERT_NE(target, nullptr);
        device->setClearColour(kvx::Colour(0, 0, 0, 1));
        device->clear(5);
    }
    void TearDown() override
    {
        if (target != nullptr)
            target->unbind();
        GLDeviceTest::TearDown();
    }

    kvx::gl::FrameBuffer* target = nullptr;
};

/// The device with a target of its own size bound and window pixels as coordinates, rows
/// counted from the bottom or from the top.
class GLPixelTargetTest : public GLDeviceTest
{
protected:
    GLPixelTargetTest(int targetWidth, int targetHeight, bool fromTop)
        : width(targetWidth), height(targetHeight), rowsFromTop(fromTop)
    {
    }

    void SetUp() override
    {
        GLDeviceTest::SetUp();
        if (HasFatalFailure())
            return;
        using namespace kvx::gl;
        target = device->createFrameBuffer(width, height, ColourBufferFormat(0, 8, 8, 8, 8), DepthBufferFormat(0, 24),
                                           MultiSampleMode());
        ASSERT_NE(target, nullptr);
        target->bind();
        device->setViewport(0, 0, width, height);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0, width, rowsFromTop ? height : 0, rowsFromTop ? 0 : height, -1, 1);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
    }
    void TearDown() override
    {
        if (target != nullptr)
            target->unbind();
        GLDeviceTest::TearDown();
    }

    const int width, height;
    const bool rowsFromTop;
    kvx::gl::FrameBuffer* target = nullptr;
};

/// Runs one disabled test of this executable in a child process with extra environment
/// variables (Mesa reads its overrides when the context is made); true when it passed.
bool runChildTest(const std::string& filter, const std::vector<std::string>& environment);

} // namespace kvxtest
