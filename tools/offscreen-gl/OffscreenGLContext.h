#pragma once

// A GL compatibility context on a small double-buffered window of the X display (Xvfb in
// tests), with depth and stencil, so renderers can draw and pixels be read back from the
// back buffer without ever being shown.

#include <cstdint>
#include <string>
#include <vector>

namespace offscreengl {

class OffscreenGLContext
{
public:
    /// Opens the display and makes a width x height window context current; check ok().
    OffscreenGLContext(int width, int height);
    ~OffscreenGLContext();
    OffscreenGLContext(const OffscreenGLContext&) = delete;
    OffscreenGLContext& operator=(const OffscreenGLContext&) = delete;

    bool ok() const { return m_context != nullptr; }
    /// Why the context could not be made.
    const std::string& error() const { return m_error; }
    bool makeCurrent() const;
    int width() const { return m_width; }
    int height() const { return m_height; }

private:
    void* m_display = nullptr;
    void* m_context = nullptr;
    unsigned long m_window = 0;
    unsigned long m_colormap = 0;
    unsigned long m_drawable = 0;
    int m_width;
    int m_height;
    std::string m_error;
};

/// One context for the whole process, made on first use and kept until it ends (opening
/// and closing displays and drivers per test is slow, and the driver keeps caches that only
/// process exit frees). Made current on every call.
OffscreenGLContext& sharedContext(int width, int height);

/// RGBA8 pixels of the bound read frame buffer, bottom row first.
std::vector<std::uint8_t> readPixels(int width, int height);
/// Writes RGBA8 pixels (bottom row first) as a binary PPM, top row first; false on failure.
bool writePpm(const std::string& path, const std::vector<std::uint8_t>& rgba, int width, int height);

} // namespace offscreengl
