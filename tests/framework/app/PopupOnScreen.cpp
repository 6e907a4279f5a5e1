#include "tests/framework/app/PopupOnScreen.h"

// Last: Xlib's macros would rename words of the headers above.
#include <X11/Xlib.h>

namespace layouttest {

wxRect findPopupOnScreen()
{
    wxRect found;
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
            if (XGetWindowAttributes(display, children[i], &attributes) != 0 && attributes.map_state == IsViewable &&
                attributes.override_redirect) {
                found = wxRect(attributes.x, attributes.y, attributes.width, attributes.height);
                break;
            }
        }
        if (children != nullptr)
            XFree(children);
    }
    XCloseDisplay(display);
    return found;
}

} // namespace layouttest
