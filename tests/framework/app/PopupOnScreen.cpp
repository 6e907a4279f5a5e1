#include "tests/framework/app/PopupOnScreen.h"

// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace layouttest {

PopupOnScreen findPopupOnScreen()
{
    PopupOnScreen found;
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return found;
    Window root = DefaultRootWindow(display);
    Window parent = 0;
    Window* children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) != 0) {
        // Stacking order, bottom first: the last shown pop-up is on top.
        for (unsigned i = count; i-- > 0;) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) == 0 || attributes.map_state != IsViewable ||
                !attributes.override_redirect)
                continue;
            found.rect = wxRect(attributes.x, attributes.y, attributes.width, attributes.height);
            if (XImage* pixels = XGetImage(display, children[i], 0, 0, unsigned(attributes.width),
                                           unsigned(attributes.height), AllPlanes, ZPixmap)) {
                found.image.Create(attributes.width, attributes.height);
                for (int y = 0; y < attributes.height; ++y)
                    for (int x = 0; x < attributes.width; ++x) {
                        const unsigned long pixel = XGetPixel(pixels, x, y);
                        found.image.SetRGB(x, y, (pixel >> 16) & 0xff, (pixel >> 8) & 0xff, pixel & 0xff);
                    }
                XDestroyImage(pixels);
            }
            break;
        }
        if (children != nullptr)
            XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

} // namespace layouttest
