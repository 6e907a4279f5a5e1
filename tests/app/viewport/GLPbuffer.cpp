#include "tests/app/viewport/GLPbuffer.h"

#include <GL/gl.h>
#include <GL/glx.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define QSCOPE_LSAN_DISABLE() __lsan_disable()
#define QSCOPE_LSAN_ENABLE() __lsan_enable()
#else
#define QSCOPE_LSAN_DISABLE()
#define QSCOPE_LSAN_ENABLE()
#endif

namespace viewporttest {

struct GLPbuffer::Impl
{
    Display* display = nullptr;
    Window window = 0;
    Colormap colormap = 0;
    GLXWindow drawable = 0;
    GLXContext context = nullptr;
    bool current = false;
};

GLPbuffer::GLPbuffer(int width, int height) : m_impl(std::make_unique<Impl>())
{
    // The software GL driver compiles its fixed-function programs into caches it never
    // frees, and their stacks run through generated code no suppression can name; so
    // allocations made while a context lives are not counted as leaks. Code drawn in a test
    // context must therefore not rely on this check.
    QSCOPE_LSAN_DISABLE();
    open(width, height);
}

void GLPbuffer::open(int width, int height)
{
    Impl& g = *m_impl;
    g.display = XOpenDisplay(nullptr);
    if (!g.display)
        return;
    // A double-buffered window that is never shown: drawing stays in its back buffer, which
    // is read back directly (software GL cannot present a pbuffer on Xvfb).
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT, GLX_DOUBLEBUFFER, True,
                              GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                              GLX_DEPTH_SIZE, 24, None};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(g.display, DefaultScreen(g.display), attributes, &count);
    if (!configs || count == 0)
        return;
    XVisualInfo* visual = glXGetVisualFromFBConfig(g.display, configs[0]);
    if (visual) {
        const Window root = RootWindow(g.display, visual->screen);
        g.colormap = XCreateColormap(g.display, root, visual->visual, AllocNone);
        XSetWindowAttributes windowAttributes{};
        windowAttributes.colormap = g.colormap;
        g.window = XCreateWindow(g.display, root, 0, 0, unsigned(width), unsigned(height), 0, visual->depth,
                                 InputOutput, visual->visual, CWColormap, &windowAttributes);
        XFree(visual);
        g.drawable = glXCreateWindow(g.display, configs[0], g.window, nullptr);
        g.context = glXCreateNewContext(g.display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    }
    XFree(configs);
    if (g.drawable && g.context) {
        g.current = glXMakeContextCurrent(g.display, g.drawable, g.drawable, g.context);
        glDrawBuffer(GL_BACK);
        glReadBuffer(GL_BACK);
    }
}

GLPbuffer::~GLPbuffer()
{
    Impl& g = *m_impl;
    QSCOPE_LSAN_ENABLE();
    if (!g.display)
        return;
    glXMakeContextCurrent(g.display, None, None, nullptr);
    if (g.context)
        glXDestroyContext(g.display, g.context);
    if (g.drawable)
        glXDestroyWindow(g.display, g.drawable);
    if (g.window)
        XDestroyWindow(g.display, g.window);
    if (g.colormap)
        XFreeColormap(g.display, g.colormap);
    XCloseDisplay(g.display);
}

bool GLPbuffer::ok() const
{
    return m_impl->current;
}

std::vector<std::uint8_t> GLPbuffer::pixel(int x, int y) const
{
    std::vector<std::uint8_t> rgba(4);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}

} // namespace viewporttest
