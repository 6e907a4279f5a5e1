#pragma once

// A GL context that is never shown: an EGL pbuffer, or an unmapped X window with GLX.

#include <memory>
#include <string>

namespace glctx {

enum class Backend { Auto, Egl, Glx };

class HiddenContext
{
public:
    enum Failure { kNone, kNoDisplay, kNoConfig, kNoSurface, kNoContext, kNotCurrent };

    /// A context made current on the calling thread, or null with `error` (and `failure`) set.
    static std::unique_ptr<HiddenContext> create(Backend backend, int width, int height, std::string& error,
                                                 Failure* failure = nullptr);
    ~HiddenContext();
    HiddenContext(const HiddenContext&) = delete;
    HiddenContext& operator=(const HiddenContext&) = delete;

    bool makeCurrent() const;
    Backend backend() const { return m_backend; }
    void* nativeContext() const { return m_context; }
    void* nativeDrawable() const { return reinterpret_cast<void*>(m_drawable); }
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    HiddenContext() = default;
    bool createEgl(int width, int height, std::string& error, Failure& failure);
    bool createGlx(int width, int height, std::string& error, Failure& failure);

    Backend m_backend = Backend::Egl;
    void* m_display = nullptr;
    void* m_context = nullptr;
    void* m_config = nullptr;
    unsigned long m_drawable = 0; // EGLSurface or GLXWindow
    unsigned long m_window = 0;
    unsigned long m_colormap = 0;
    int m_width = 0;
    int m_height = 0;
};

} // namespace glctx
