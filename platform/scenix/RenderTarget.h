#pragma once

// Where a renderer draws: a window's frame buffer or an off-screen buffer. Camera
// manipulators and pick rays need only its size in pixels; GL targets derive from it.

#include "platform/scenix/RCObject.h"

namespace nvui {

class SCENIX_API RenderTarget : public nvutil::RCObject
{
public:
    /// A target that only holds a size (for hosts that draw elsewhere, and tests).
    static nvutil::SmartPtr<RenderTarget> create();

    virtual void getSize(unsigned& width, unsigned& height) const
    {
        width = m_width;
        height = m_height;
    }
    unsigned getWidth() const { return m_width; }
    unsigned getHeight() const { return m_height; }
    /// False when the size did not change, so callers can skip reallocating buffers.
    virtual bool setSize(unsigned width, unsigned height);

protected:
    RenderTarget() = default;

private:
    unsigned m_width = 0;
    unsigned m_height = 0;
};

using RenderTargetSharedPtr = nvutil::SmartPtr<RenderTarget>;

} // namespace nvui
