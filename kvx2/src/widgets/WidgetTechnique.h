#pragma once

// The common shape of the widget techniques: a fixed-function technique draws the opaque
// records of a container, and its GLSL twin binds the constant-colour program around the
// same drawing.

#include "kvx2/src/widgets/ConstantColour.h"
#include "kvx2/src/widgets/DeferredWidget.h"

namespace kvx::widgets {

class KVX2_API WidgetTechnique : public gl::Technique
{
public:
    bool create(gl::Device* device, void*) override
    {
        m_device = device;
        return true;
    }
    bool destroy(gl::Device*) override { return true; }
    bool update(gl::Device*, void*, void*, void*) override { return true; }
    bool render(Viewport* viewport, void* data, bool) override
    {
        m_viewport = viewport;
        return data == nullptr || renderRecords(*static_cast<const DeferredWidgetContainer*>(data));
    }
    bool renderTransparent(Viewport*, void*, std::uint32_t) override { return true; }

protected:
    virtual bool renderRecords(const DeferredWidgetContainer& container) = 0;
    gl::Device* m_device = nullptr;
    /// The viewport of the current draw, for records whose drawing depends on its camera.
    Viewport* m_viewport = nullptr;
};

/// The GLSL level of a fixed-function technique: the constant-colour program bound around
/// its drawing, loaded after its own resources.
template <typename FixedFunction>
class ConstantColourTechnique : public FixedFunction
{
public:
    bool create(gl::Device* device, void* owner) override
    {
        if (!FixedFunction::create(device, owner))
            return false;
        if (!m_program.create(device)) {
            FixedFunction::destroy(device);
            return false;
        }
        return true;
    }
    bool destroy(gl::Device* device) override
    {
        m_program.destroy(device);
        return FixedFunction::destroy(device);
    }
    bool render(Viewport* viewport, void* data, bool flag) override
    {
        m_program.bind();
        const bool drawn = FixedFunction::render(viewport, data, flag);
        m_program.unbind();
        return drawn;
    }

private:
    ConstantColourProgram m_program;
};

} // namespace kvx::widgets
