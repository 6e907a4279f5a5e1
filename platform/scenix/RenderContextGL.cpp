/*
 * Wraps the GLX context current on the calling thread and switches between contexts. A wrapper
 * keeps the display and both drawables beside the context, because GLX needs all four to make it
 * current again. The stack saves the same four values before a switch and restores them last in,
 * first out. GLX contexts are neither created nor destroyed here.
 */
#include "platform/scenix/RenderContextGL.h"

#include <GL/glx.h>

namespace nvgl {

nvutil::SmartPtr<RenderContextGL> RenderContextGL::create(const Attach&)
{
    GLXContext context = glXGetCurrentContext();
    if (context == nullptr)
        return {};
    nvutil::SmartPtr<RenderContextGL> result(new RenderContextGL);
    result->m_display = glXGetCurrentDisplay();
    result->m_drawable = glXGetCurrentDrawable();
    result->m_readDrawable = glXGetCurrentReadDrawable();
    result->m_context = context;
    return result;
}

bool RenderContextGL::isCurrent() const
{
    return glXGetCurrentContext() == static_cast<GLXContext>(m_context) && glXGetCurrentDrawable() == m_drawable;
}

bool RenderContextGL::attachCurrentDrawables()
{
    // Under another context the current drawables would belong to that one, so they must not be
    // taken.
    if (glXGetCurrentContext() != static_cast<GLXContext>(m_context))
        return false;
    m_drawable = glXGetCurrentDrawable();
    m_readDrawable = glXGetCurrentReadDrawable();
    return true;
}

bool RenderContextGL::makeCurrent() const
{
    // Skips the GLX call, which would flush the context for nothing.
    if (isCurrent())
        return true;
    return glXMakeContextCurrent(static_cast<Display*>(m_display), m_drawable, m_readDrawable,
                                 static_cast<GLXContext>(m_context)) == True;
}

RenderContextGLStack::~RenderContextGLStack()
{
    while (pop()) {
    }
}

bool RenderContextGLStack::push(const RenderContextGLSharedPtr& context)
{
    // Saved even when context is null or the switch then fails, so a push that returned false
    // still needs its pop.
    m_saved.push_back({glXGetCurrentDisplay(), glXGetCurrentDrawable(), glXGetCurrentReadDrawable(),
                       glXGetCurrentContext()});
    return context && context->makeCurrent();
}

bool RenderContextGLStack::pop()
{
    if (m_saved.empty())
        return false;
    const Saved saved = m_saved.back();
    m_saved.pop_back();
    if (saved.context == nullptr) {
        // Nothing was current before: leave it so only when a display is known.
        if (Display* display = glXGetCurrentDisplay())
            glXMakeContextCurrent(display, 0, 0, nullptr);
        return true;
    }
    return glXMakeContextCurrent(static_cast<Display*>(saved.display), saved.drawable, saved.readDrawable,
                                 static_cast<GLXContext>(saved.context)) == True;
}

} // namespace nvgl
