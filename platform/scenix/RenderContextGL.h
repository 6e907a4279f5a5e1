#pragma once

// A render context wraps a GL context made elsewhere (by the window toolkit or a test),
// so the renderer can make it current again before it draws.

#include "platform/scenix/RCObject.h"

#include <vector>

namespace nvgl {

class SCENIX_API RenderContextGL : public nvutil::RCObject
{
public:
    /// How to attach: the empty description wraps the context current on this thread.
    struct Attach
    {
    };

    /// Wraps the GL context current now, with its display and drawables; null when no
    /// context is current.
    static nvutil::SmartPtr<RenderContextGL> create(const Attach& attach = Attach());

    /// Makes the wrapped context current with the drawables it was found with.
    bool makeCurrent() const;
    /// Whether the wrapped context is the current one.
    bool isCurrent() const;
    /// Takes the drawables current now, for a window the toolkit replaced; false (and
    /// nothing changed) unless the wrapped context is the current one.
    bool attachCurrentDrawables();

private:
    RenderContextGL() = default;

    void* m_display = nullptr;
    unsigned long m_drawable = 0;
    unsigned long m_readDrawable = 0;
    void* m_context = nullptr;
};

using RenderContextGLSharedPtr = nvutil::SmartPtr<RenderContextGL>;

/// Makes a context current for a while and restores the one that was current before.
class SCENIX_API RenderContextGLStack
{
public:
    ~RenderContextGLStack();
    /// Remembers the current context and makes context current.
    bool push(const RenderContextGLSharedPtr& context);
    /// Makes the context current that was current before the matching push; false when
    /// the stack is empty.
    bool pop();
    bool empty() const { return m_saved.empty(); }

private:
    struct Saved
    {
        void* display;
        unsigned long drawable;
        unsigned long readDrawable;
        void* context;
    };
    std::vector<Saved> m_saved;
};

} // namespace nvgl
