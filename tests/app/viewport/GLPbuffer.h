#pragma once

// An off-screen GL context for tests: a hidden GLX window on the X display (Xvfb in CI), current
// while the object lives. Compatibility profile, so fixed-function calls and display lists
// work as in the viewport's window.

#include <cstdint>
#include <memory>
#include <vector>

namespace viewporttest {

class GLPbuffer
{
public:
    GLPbuffer(int width, int height);
    ~GLPbuffer();
    GLPbuffer(const GLPbuffer&) = delete;
    GLPbuffer& operator=(const GLPbuffer&) = delete;

    bool ok() const;
    /// RGBA bytes of pixel (x, y), y counted from the bottom.
    std::vector<std::uint8_t> pixel(int x, int y) const;

private:
    void open(int width, int height);

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace viewporttest
