/*
 * Makes an OpenGL context without showing a window, through EGL on an off-screen pbuffer or
 * through GLX on an X window. The create function picks the route, and the builder for that route
 * stores each handle that needs releasing as soon as it exists, so the destructor can undo a
 * half-built context when a later step fails. Both routes end by making the new context current on
 * the calling thread. Contexts of the same route share one display connection.
 */
#include "platform/glcontext/HiddenContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

namespace glctx {

namespace {

// The displays stay open for the life of the process: closing one unloads the driver, which
// keeps caches that only process exit frees, and opening a display again is slow.
EGLDisplay sharedEglDisplay()
{
    // The initialiser runs once, so a failure is remembered too: later calls return EGL_NO_DISPLAY
    // without trying again. The surfaceless platform needs no window system.
    static EGLDisplay display = [] {
        EGLDisplay d = eglGetPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (d != EGL_NO_DISPLAY && eglInitialize(d, nullptr, nullptr) != EGL_TRUE)
            d = EGL_NO_DISPLAY;
        return d;
    }();
    return display;
}

Display* sharedXDisplay()
{
    static Display* display = XOpenDisplay(nullptr);
    return display;
}

} // namespace

// Returns null on failure, with the reason in error and, if the caller passed a pointer, in
// failure. On success failure becomes kNone and error is left untouched.
std::unique_ptr<HiddenContext> HiddenContext::create(Backend backend, int width, int height, std::string& error,
                                                     Failure* failure)
{
    std::unique_ptr<HiddenContext> context(new HiddenContext);
    // X refuses a window of zero width or height, so a request for 0 by 600 becomes 1 by 600.
    context->m_width = width < 1 ? 1 : width;
    context->m_height = height < 1 ? 1 : height;
    Failure why = kNone;
    if (backend == Backend::Auto) {
        // Auto looks only at whether an X display opens. If it does and a later GLX step fails,
        // create fails and does not go on to try EGL.
        backend = sharedXDisplay() != nullptr ? Backend::Glx : Backend::Egl;
    }
    context->m_backend = backend;
    const bool made = backend == Backend::Glx ? context->createGlx(context->m_width, context->m_height, error, why)
                                              : context->createEgl(context->m_width, context->m_height, error, why);
    if (failure != nullptr)
        *failure = why;
    if (!made)
        return nullptr;
    return context;
}

bool HiddenContext::createEgl(int width, int height, std::string& error, Failure& failure)
{
    EGLDisplay display = sharedEglDisplay();
    if (display == EGL_NO_DISPLAY) {
        error = "no EGL display";
        failure = kNoDisplay;
        return false;
    }
    // From here on the destructor has work to do; a null display tells it that nothing was made.
    m_display = display;
    const EGLint attributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                 EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                 EGL_DEPTH_SIZE, 24, EGL_STENCIL_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // Finding no match is not an EGL error: the call still returns EGL_TRUE and sets count to 0,
    // so both are tested. The sizes asked for are minimums.
    if (eglChooseConfig(display, attributes, &config, 1, &count) != EGL_TRUE || count == 0) {
        error = "no EGL configuration with depth and stencil";
        failure = kNoConfig;
        return false;
    }
    m_config = config;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    EGLSurface surface = eglCreatePbufferSurface(display, config, surfaceAttributes);
    if (surface == EGL_NO_SURFACE) {
        error = "the pbuffer cannot be created";
        failure = kNoSurface;
        return false;
    }
    // One field holds the drawable of either route, an EGL surface pointer here and a GLX window
    // id in createGlx, so m_backend has to be checked before it is read.
    m_drawable = reinterpret_cast<unsigned long>(surface);
    // The bound API decides what kind of context eglCreateContext makes, and EGL starts out with
    // OpenGL ES, so this has to come first.
    eglBindAPI(EGL_OPENGL_API);
    // No version attributes: asking for one defeats Mesa's version override.
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, nullptr);
    if (context == EGL_NO_CONTEXT) {
        error = "the EGL context cannot be created";
        failure = kNoContext;
        return false;
    }
    m_context = context;
    if (!makeCurrent()) {
        error = "the EGL context cannot be made current";
        failure = kNotCurrent;
        return false;
    }
    return true;
}

bool HiddenContext::createGlx(int width, int height, std::string& error, Failure& failure)
{
    Display* display = sharedXDisplay();
    if (display == nullptr) {
        error = "no X display";
        failure = kNoDisplay;
        return false;
    }
    m_display = display;
    const int attributes[] = {GLX_DRAWABLE_TYPE, GLX_WINDOW_BIT, GLX_RENDER_TYPE, GLX_RGBA_BIT,
                              GLX_RED_SIZE, 8, GLX_GREEN_SIZE, 8, GLX_BLUE_SIZE, 8, GLX_ALPHA_SIZE, 8,
                              GLX_DEPTH_SIZE, 24, GLX_STENCIL_SIZE, 8, GLX_DOUBLEBUFFER, True, 0};
    int count = 0;
    GLXFBConfig* configs = glXChooseFBConfig(display, DefaultScreen(display), attributes, &count);
    if (configs == nullptr || count == 0) {
        if (configs != nullptr)
            XFree(configs);
        error = "no GLX configuration with depth and stencil";
        failure = kNoConfig;
        return false;
    }
    GLXFBConfig config = configs[0];
    // This frees only the array; the configuration handle copied out of it stays valid.
    XFree(configs);
    XVisualInfo* visual = glXGetVisualFromFBConfig(display, config);
    if (visual == nullptr) {
        error = "the GLX configuration has no visual";
        failure = kNoConfig;
        return false;
    }
    XSetWindowAttributes windowAttributes{};
    // A window whose visual differs from its parent's cannot inherit the parent's colormap, so one
    // is made for this visual.
    windowAttributes.colormap = XCreateColormap(display, RootWindow(display, visual->screen), visual->visual, AllocNone);
    m_colormap = windowAttributes.colormap;
    // Never mapped: the device draws into frame buffers or into the windows of its hosts.
    m_window = XCreateWindow(display, RootWindow(display, visual->screen), 0, 0, unsigned(width), unsigned(height), 0,
                             visual->depth, InputOutput, visual->visual, CWColormap, &windowAttributes);
    XFree(visual);
    // GLX draws through its own handle wrapped around the X window, which is why both ids are kept
    // and released separately.
    m_drawable = glXCreateWindow(display, config, m_window, nullptr);
    if (m_drawable == 0) {
        error = "the GLX window cannot be created";
        failure = kNoSurface;
        return false;
    }
    GLXContext context = glXCreateNewContext(display, config, GLX_RGBA_TYPE, nullptr, True);
    if (context == nullptr) {
        error = "the GLX context cannot be created";
        failure = kNoContext;
        return false;
    }
    m_context = context;
    if (!makeCurrent()) {
        error = "the GLX context cannot be made current";
        failure = kNotCurrent;
        return false;
    }
    return true;
}

// Releases in the reverse order of creation, skipping whatever was not made. The shared display is
// left open.
HiddenContext::~HiddenContext()
{
    if (m_display == nullptr)
        return;
    if (m_backend == Backend::Egl) {
        EGLDisplay display = m_display;
        // A context that is still current is only marked for deletion, so it is released first.
        // The calling thread then has no current context, and another one needs makeCurrent before
        // further GL calls.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context != nullptr)
            eglDestroyContext(display, m_context);
        if (m_drawable != 0)
            eglDestroySurface(display, reinterpret_cast<EGLSurface>(m_drawable));
        return;
    }
    auto* display = static_cast<Display*>(m_display);
    glXMakeContextCurrent(display, 0, 0, nullptr);
    if (m_context != nullptr)
        glXDestroyContext(display, static_cast<GLXContext>(m_context));
    // The GLX handle goes before the X window it wraps, and the colormap goes after the window
    // that uses it.
    if (m_drawable != 0)
        glXDestroyWindow(display, m_drawable);
    if (m_window != 0)
        XDestroyWindow(display, m_window);
    if (m_colormap != 0)
        XFreeColormap(display, m_colormap);
    // Xlib buffers requests, and no close of the display follows to send them, so they are pushed
    // out here. False keeps events already queued.
    XSync(display, False);
}

// Binds the context to the calling thread, with the same drawable for drawing and reading. It
// returns false when there is no context or the platform refuses.
bool HiddenContext::makeCurrent() const
{
    if (m_context == nullptr)
        return false;
    if (m_backend == Backend::Egl) {
        auto surface = reinterpret_cast<EGLSurface>(m_drawable);
        return eglMakeCurrent(m_display, surface, surface, m_context) == EGL_TRUE;
    }
    return glXMakeContextCurrent(static_cast<Display*>(m_display), m_drawable, m_drawable,
                                 static_cast<GLXContext>(m_context)) == True;
}

} // namespace glctx
