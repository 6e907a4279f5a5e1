/*
 * Holds a target's size in pixels, 0 by 0 at first, and tells callers whether a new size differs.
 */
#include "platform/scenix/RenderTarget.h"

namespace nvui {

nvutil::SmartPtr<RenderTarget> RenderTarget::create()
{
    return nvutil::SmartPtr<RenderTarget>(new RenderTarget);
}

bool RenderTarget::setSize(unsigned width, unsigned height)
{
    if (width == m_width && height == m_height)
        return false;
    m_width = width;
    m_height = height;
    return true;
}

} // namespace nvui
