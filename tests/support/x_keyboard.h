// Key presses for tests under the harness's Xvfb. Include it last: Xlib's macros (None, Bool, Status)
// clash with declarations of other headers.
#pragma once

#include <dlfcn.h>
#include <gdk/x11/gdkx.h>
#include <gtk/gtk.h>

#include <vector>

#include <X11/keysym.h>

namespace trellisbay::testing {

// Key presses as the X server delivers them, through the XTest extension that Xvfb carries. GDK has
// libX11 loaded already; the tests link neither library, so both are looked up here.
class XKeyboard {
public:
    XKeyboard()
    {
        GdkDisplay* display = gdk_display_get_default();
        if (!display || !GDK_IS_X11_DISPLAY(display))
            return;
        display_ = gdk_x11_display_get_xdisplay(display);
        x11_ = dlopen("libX11.so.6", RTLD_NOW);
        // Kept loaded: its per-display record stays reachable for the leak checker.
        xtest_ = dlopen("libXtst.so.6", RTLD_NOW | RTLD_NODELETE);
        if (!x11_ || !xtest_)
            return;
        fake_ = reinterpret_cast<FakeKey>(dlsym(xtest_, "XTestFakeKeyEvent"));
        setFocus_ = reinterpret_cast<SetFocus>(dlsym(x11_, "XSetInputFocus"));
        sync_ = reinterpret_cast<Sync>(dlsym(x11_, "XSync"));
        keycode_ = reinterpret_cast<Keycode>(dlsym(x11_, "XKeysymToKeycode"));
    }
    ~XKeyboard()
    {
        if (xtest_)
            dlclose(xtest_);
        if (x11_)
            dlclose(x11_);
    }
    XKeyboard(const XKeyboard&) = delete;
    XKeyboard& operator=(const XKeyboard&) = delete;

    bool available() const { return display_ && fake_ && setFocus_ && sync_ && keycode_; }

    // Gives the surface the X input focus; there is no window manager to do it.
    void focus(GdkSurface* surface)
    {
        GdkDisplay* display = gdk_display_get_default();
        gdk_x11_display_error_trap_push(display);
        setFocus_(display_, gdk_x11_surface_get_xid(surface), RevertToParent, CurrentTime);
        sync_(display_, False);
        gdk_x11_display_error_trap_pop_ignored(display);
    }

    // Holds the modifiers, taps the key, lets go in reverse order.
    void press(const std::vector<KeySym>& modifiers, KeySym key)
    {
        for (KeySym modifier : modifiers)
            fake_(display_, keycode_(display_, modifier), True, 0);
        fake_(display_, keycode_(display_, key), True, 0);
        fake_(display_, keycode_(display_, key), False, 0);
        for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it)
            fake_(display_, keycode_(display_, *it), False, 0);
        sync_(display_, False);
    }

private:
    using FakeKey = int (*)(Display*, unsigned int, int, unsigned long);
    using SetFocus = int (*)(Display*, Window, int, Time);
    using Sync = int (*)(Display*, int);
    using Keycode = KeyCode (*)(Display*, KeySym);

    Display* display_ = nullptr;
    void* x11_ = nullptr;
    void* xtest_ = nullptr;
    FakeKey fake_ = nullptr;
    SetFocus setFocus_ = nullptr;
    Sync sync_ = nullptr;
    Keycode keycode_ = nullptr;
};

} // namespace trellisbay::testing
