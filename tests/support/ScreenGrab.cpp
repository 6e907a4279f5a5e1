/*
 * Copies a rectangle of the X root window into a packed RGB buffer, over a display connection
 * opened and closed within the call. The rectangle is clipped to the screen and fetched in one
 * request; each pixel is then decoded through the visual's channel masks, or through the default
 * colormap when the visual has none. The buffer keeps the requested size, so clipped parts stay
 * zero.
 */
#include "tests/support/ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>

namespace testsupport {

namespace {

// Reads one channel of a true-colour pixel as 8 bits.
unsigned char channel(unsigned long pixel, unsigned long mask)
{
    // A zero mask has no set bit for the shift loop to stop at.
    if (mask == 0)
        return 0;
    int shift = 0;
    while (((mask >> shift) & 1u) == 0)
        ++shift;
    const unsigned long bits = mask >> shift;
    // Scales a channel of any width to 0..255: with mask 0xF800, bits is 31, so a value of 16
    // gives 16 * 255 / 31 = 131.
    const unsigned long value = (pixel & mask) >> shift;
    return static_cast<unsigned char>(value * 255u / bits);
}

} // namespace

bool grabScreenRgb(int x, int y, int width, int height, std::vector<unsigned char>& rgb)
{
    // Sized and zeroed before anything can fail, so the caller can index the buffer even after
    // false; negative sizes count as zero.
    rgb.assign(static_cast<std::size_t>(std::max(width, 0)) * static_cast<std::size_t>(std::max(height, 0)) * 3, 0);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    const int screen = DefaultScreen(display);
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + width, DisplayWidth(display, screen));
    const int bottom = std::min(y + height, DisplayHeight(display, screen));
    bool ok = false;
    // An area wholly off the screen skips the read and returns false.
    if (right > left && bottom > top) {
        XImage* image = XGetImage(display, RootWindow(display, screen), left, top, unsigned(right - left),
                                  unsigned(bottom - top), AllPlanes, ZPixmap);
        if (image != nullptr) {
            ok = true;
            Visual* visual = DefaultVisual(display, screen);
            const bool trueColour = visual->red_mask != 0;
            std::array<XColor, 256> palette{};
            if (!trueColour) { // a colour-mapped display: look the entries up once
                for (unsigned long i = 0; i < palette.size(); ++i)
                    palette[i].pixel = i;
                XQueryColors(display, DefaultColormap(display, screen), palette.data(),
                             std::min(int(palette.size()), DisplayCells(display, screen)));
            }
            for (int row = 0; row < bottom - top; ++row)
                for (int column = 0; column < right - left; ++column) {
                    const unsigned long pixel = XGetPixel(image, column, row);
                    // Shifts from clipped to requested coordinates: with x = -10, left is 0 and
                    // column 0 lands in output column 10.
                    unsigned char* out =
                        &rgb[(static_cast<std::size_t>(row + top - y) * std::size_t(width) + std::size_t(column + left - x)) * 3];
                    if (trueColour) {
                        out[0] = channel(pixel, visual->red_mask);
                        out[1] = channel(pixel, visual->green_mask);
                        out[2] = channel(pixel, visual->blue_mask);
                    } else {
                        const XColor& colour = palette[pixel & 0xFF];
                        out[0] = static_cast<unsigned char>(colour.red >> 8);
                        out[1] = static_cast<unsigned char>(colour.green >> 8);
                        out[2] = static_cast<unsigned char>(colour.blue >> 8);
                    }
                }
            XDestroyImage(image);
        }
    }
    XCloseDisplay(display);
    return ok;
}

} // namespace testsupport
