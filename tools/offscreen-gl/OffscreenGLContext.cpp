/*
 * Gives tools an OpenGL context on an X display, reads rendered pixels back and saves them as a
 * PPM image. The constructor builds display, window and context in that order and leaves a message
 * in m_error when a step fails. readPixels works on whichever context is current, so sharedContext
 * or makeCurrent has to come first. Its buffer starts with the bottom row, which is the order
 * writePpm expects.
 */
#include "tools/offscreen-gl/OffscreenGLContext.h"

#include <GL/gl.h>
#include <GL/glx.h>

#include <cstdio>

namespace offscreengl {

// Handles are stored in members as they are created, so after an early return the destructor can
// still release what exists.
OffscreenGLContext::OffscreenGLContext(int width, int height) : m_width(width), m_height(height)
{
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        m_error = "no X display (run under xvfb-run)";
        return;
    }
    m_display = display;
    // A window, not a pbuffer: the software rasteriser presents pbuffers through shared
    // memory images that Xvfb refuses. Rendering goes to the back buffer, read from there.
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                              GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                              GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, GLX_DOUBLEBUFFER, True, 0};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (configs == nullptr || count == 0) {
        m_error = "no window configuration with depth and stencil";
        return;
    }
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, configs[0]);
    XSetWindowAttributes windowAttributes{};
    // A window whose visual differs from its parent's needs a colormap made for that visual, or
    // the X server rejects it.
    windowAttributes.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    // Keeps a window manager from resizing or decorating the window.
    windowAttributes.override_redirect = True;
    m_window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, unsigned(width), unsigned(height), 0,
                             visual->depth, InputOutput, visual->visual, CWColormap | CWOverrideRedirect,
                             &windowAttributes);
    m_colormap = windowAttributes.colormap;
    XFree(visual);
    XMapWindow(display, m_window);
    // Waits until the server has handled the window requests before GLX builds on them.
    XSync(display, False);
    m_drawable = glXCreateWindow(display, configs[0], m_window, nullptr);
    GLXContext context = glXCreateNewContext(display, configs[0], GLX_RGBA_TYPE, nullptr, True);
    XFree(configs);
    if (context == nullptr || m_drawable == 0) {
        m_error = "the window context cannot be created";
        return;
    }
    m_context = context;
    if (!makeCurrent()) {
        m_error = "the window context cannot be made current";
        glXDestroyContext(display, context);
        // Cleared so that the destructor does not destroy the context again and makeCurrent
        // answers false.
        m_context = nullptr;
    }
}

// Releases in reverse order of dependence: the context is detached first, the GLX window goes
// before the X window under it, and the display closes last.
OffscreenGLContext::~OffscreenGLContext()
{
    auto* display = static_cast<Display*>(m_display);
    if (display == nullptr)
        return;
    glXMakeContextCurrent(display, 0, 0, nullptr);
    if (m_context != nullptr)
        glXDestroyContext(display, static_cast<GLXContext>(m_context));
    if (m_drawable != 0)
        glXDestroyWindow(display, m_drawable);
    if (m_window != 0)
        XDestroyWindow(display, m_window);
    if (m_colormap != 0)
        XFreeColormap(display, m_colormap);
    XCloseDisplay(display);
}

bool OffscreenGLContext::makeCurrent() const
{
    return m_context != nullptr && glXMakeContextCurrent(static_cast<Display*>(m_display), m_drawable, m_drawable,
                                                         static_cast<GLXContext>(m_context)) == True;
}

// The size counts on the first call alone: after (320, 240), a call with (640, 480) returns the
// same 320 by 240 context. The object is never deleted, so no X teardown runs at exit.
OffscreenGLContext& sharedContext(int width, int height)
{
    static OffscreenGLContext* context = new OffscreenGLContext(width, height);
    context->makeCurrent();
    return *context;
}

std::vector<std::uint8_t> readPixels(int width, int height)
{
    std::vector<std::uint8_t> pixels(std::size_t(width) * std::size_t(height) * 4);
    // Rows are packed without padding, so pixel (x, y) starts at byte (y * width + x) * 4.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

bool writePpm(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height)
{
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    std::fprintf(file, "P6\n%d %d\n255\n", width, height);
    // PPM stores the top row first and OpenGL the bottom one, so rows are written from the last.
    // In a 2 by 2 image the first pixel written starts at byte 8; three of its four bytes are
    // used, dropping alpha.
    for (int y = height - 1; y >= 0; --y)
        for (int x = 0; x < width; ++x)
            std::fwrite(&rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4], 1, 3, file);
    return std::fclose(file) == 0;
}

} // namespace offscreengl
